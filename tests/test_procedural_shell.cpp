// The profile editor through the whole program: the headless back-end plays
// a script of key presses and mouse drags, and the state and the client area
// are checked after the last frame.
#include <gtest/gtest.h>

#include <string>

#include "mesh/mesh_store.h"
#include "shell/view_state.h"
#include "platform/headless/headless.h"
#include "procedural/generators.h"
#include "procedural/profile_panel.h"
#include "raster/screen.h"
#include "shell/shell.h"

namespace {

constexpr int panelLeft = 1366 - 400, panelTop = 668 - 370;   // client position of the panel

uint64_t seedOne() { return 1; }

struct Seen {
    bool called = false;
};

void checkAfterLastFrame(void* context) {
    static_cast<Seen*>(context)->called = true;
    // With seed 1, control point 3 starts at (371, 74) and axis point 254 at (30, 30).
    const ProfileEditor& e = profileEditor;
    EXPECT_EQ(viewState.objectSource, 3);
    EXPECT_EQ(viewState.selectedProfile, 1);
    EXPECT_EQ(e.controlPoints[3].x, 300);
    EXPECT_EQ(e.controlPoints[3].y, 150);
    EXPECT_EQ(e.axisPoints[1].x, 60);
    EXPECT_EQ(e.axisPoints[1].y, 20);
    // The profile drag turned profile 1 to x AND 255 and (y - 30) AND 255.
    EXPECT_EQ(viewState.profileAngles[1][0], 400u & 255u);
    EXPECT_EQ(viewState.profileAngles[1][1], 230u);
    EXPECT_EQ(viewState.profileAngles[0][0], 0u);
    EXPECT_FALSE(viewState.pointDrag);
    EXPECT_FALSE(viewState.profileDrag);
    EXPECT_EQ(meshStore.vertexCount, 1200);
    EXPECT_EQ(meshStore.faceCount, 2280);
    EXPECT_EQ(e.curvePoints[19].x, 300.0f);

    // The panel is copied unscaled into the bottom-right corner, without its top byte.
    const ClientImage& client = headless.client;
    ASSERT_EQ(client.width, 1366);
    ASSERT_EQ(client.height, 698);
    for (int y = 0; y < panelSize; ++y)
        for (int x = 0; x < panelSize; ++x)
            ASSERT_EQ(client.pixels[(panelTop + y) * client.width + panelLeft + x],
                      ProfilePanel[y * panelSize + x] & 0xFFFFFFu)
                << "panel pixel " << x << ", " << y;
    // The squeezed picture holds the selection box: some green in its columns.
    int green = 0;
    for (int y = 30; y < client.height; ++y)
        for (int x = 0; x < panelLeft; ++x) green += client.pixels[y * client.width + x] == 0x00FF00u;
    EXPECT_GT(green, 100);
}

}  // namespace

TEST(ProceduralShell, DragsPointsTurnsAProfileAndSelectsWithF9) {
    const std::string script =
        "F2*3 "
        "down:1334,372 move:1266,448 up:1266,448 "    // control point 3 to (300, 150)
        "down:993,328 move:1026,318 up:1026,318 "     // axis point 254 to (60, 20)
        "F9 down:300,200 move:400,260 up:400,260";    // select profile 1 and turn it
    HeadlessConfig config = headlessDefaultConfig();
    std::string error;
    ASSERT_TRUE(parseInputScript(script.c_str(), config.script, error)) << error;
    config.framesAfterScript = 2;
    headlessConfigure(config);
    PlatformBackend backend = headlessBackend;
    backend.cycleCounter = seedOne;
    platformUse(&backend);

    Seen seen;
    const std::string file = std::string(KALVORIA_TESTDATA_DIR) + "/3ds/glscene-polyhedron.3ds";
    ShellOptions options{file.c_str(), checkAfterLastFrame, &seen, false};
    EXPECT_EQ(runShell(options), 0);
    EXPECT_TRUE(seen.called);
}
