// The window procedure's mouse rules, F9 and F7, called directly with
// messages, and the screen geometry that start-up derives from the screen size.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "maps/textures.h"
#include "shell/view_state.h"
#include "platform/headless/headless.h"
#include "procedural/generators.h"
#include "procedural/profile_panel.h"
#include "raster/screen.h"
#include "raster/simple_line.h"
#include "shell/shell.h"

namespace {

// On a 1366 x 768 screen the panel's top-left pixel is client (966, 298).
constexpr int panelLeft = 966, panelTop = 298;

intptr_t send(uint32_t type, int x, int y) {
    return windowProc(Message{type, type == MSG_MOUSEMOVE ? 0u : MOUSE_LBUTTON, packMousePosition(x, y)});
}
intptr_t press(uint32_t key) { return windowProc(Message{MSG_KEYDOWN, key, 0}); }

// A procedural source on the screen above, its panel drawn and mesh built.
class WindowProcInput : public ::testing::Test {
protected:
    void SetUp() override {
        headlessConfigure(headlessDefaultConfig());
        platformUse(&headlessBackend);
        setScreenGeometry(1366, 768);
        resetViewState(screen.viewHeight);
        initControlPoints(1);
        profileEditor.axisPoints[0] = {15, 15};
        profileEditor.axisPoints[1] = {30, 30};
        viewState.objectSource = 3;
        redrawPanel();
        generateRevolutions(generatorInputsOf(viewState));
    }

    // A panel pixel whose colour (low 24 bits) and hit code are these.
    static bool findPanelPixel(uint32_t colour, uint8_t code, int& px, int& py) {
        for (py = 0; py < panelSize; ++py)
            for (px = 0; px < panelSize; ++px) {
                uint32_t p = ProfilePanel[py * panelSize + px];
                if ((p & 0xFFFFFFu) == colour && p >> 24 == code) return true;
            }
        return false;
    }
};

}  // namespace

TEST(ScreenGeometry, A1366By768Screen) {
    setScreenGeometry(1366, 768);
    EXPECT_EQ(screen.screenWidth, 1366);
    EXPECT_EQ(screen.viewHeight, 668);
    EXPECT_EQ(screen.centreX, 683);
    EXPECT_EQ(screen.centreY, 384);   // half the full height, not of viewHeight
    EXPECT_EQ(screen.boxMaxX, 1363);
    EXPECT_EQ(screen.boxMaxY, 765);
    EXPECT_EQ(screen.boxMinX, 1);
    EXPECT_EQ(screen.boxMinY, 1);
    resetViewState(screen.viewHeight);
    EXPECT_EQ(viewState.viewScale, 334.0f);
    // An odd viewHeight is halved as an integer before it becomes a float.
    setScreenGeometry(1366, 769);
    resetViewState(screen.viewHeight);
    EXPECT_EQ(viewState.viewScale, 334.0f);
}

TEST_F(WindowProcInput, PressesGrabOnlyMarkersAndTurnOnlyOutsideThePanel) {
    int bgX, bgY, lineX, lineY, dotX, dotY, markX, markY;
    ASSERT_TRUE(findPanelPixel(panelBackground & 0xFFFFFFu, noPointIndex, bgX, bgY));
    ASSERT_TRUE(findPanelPixel(panelLineGreen & 0xFFFFFFu, noPointIndex, lineX, lineY));
    ASSERT_TRUE(findPanelPixel(curveDotColour & 0xFFFFFFu, noPointIndex, dotX, dotY));
    ASSERT_TRUE(findPanelPixel(markerRed, 5, markX, markY));
    struct Case {
        const char* what;
        uint8_t source;
        int x, y;   // client position
        uint32_t pointDrag, draggedPoint;
        uint8_t profileDrag;
    } cases[] = {
        {"background", 3, panelLeft + bgX, panelTop + bgY, 0, 0, 0},
        {"handle or axis line", 3, panelLeft + lineX, panelTop + lineY, 0, 0, 0},
        {"curve dot", 3, panelLeft + dotX, panelTop + dotY, 0, 0, 0},
        {"marker of point 5", 4, panelLeft + markX, panelTop + markY, 1, 5, 0},
        {"axis point 254", 5, panelLeft + 27, panelTop + 30, 1, 254, 0},
        {"left of the panel", 3, panelLeft - 1, panelTop + 10, 0, 0, 1},
        {"above the panel", 3, panelLeft + 10, panelTop - 1, 0, 0, 1},
        {"marker, file shown", 0, panelLeft + markX, panelTop + markY, 0, 0, 0},
        {"outside, heart shown", 1, 300, 200, 0, 0, 0},
    };
    for (const Case& c : cases) {
        viewState.objectSource = c.source;
        viewState.draggedPoint = 0;
        send(MSG_LBUTTONDOWN, c.x, c.y);
        EXPECT_EQ(viewState.pointDrag, c.pointDrag) << c.what;
        EXPECT_EQ(viewState.draggedPoint, c.draggedPoint) << c.what;
        EXPECT_EQ(viewState.profileDrag, c.profileDrag) << c.what;
        send(MSG_LBUTTONUP, c.x, c.y);
        EXPECT_EQ(viewState.pointDrag, 0u) << c.what;
        EXPECT_EQ(viewState.profileDrag, 0) << c.what;
    }
}

TEST_F(WindowProcInput, ProfileAnglesFollowThePositionAndRepeatEvery256Pixels) {
    viewState.selectedProfile = 2;
    send(MSG_LBUTTONDOWN, 300, 200);
    struct Case {
        int x, y;
        uint32_t angle0, angle1;
    } cases[] = {{300, 100, 44, 70}, {556, 356, 44, 70}, {10, 20, 10, 246}, {255, 286, 255, 0}};
    for (const Case& c : cases) {
        send(MSG_MOUSEMOVE, c.x, c.y);
        EXPECT_EQ(viewState.profileAngles[2][0], c.angle0) << c.x << "," << c.y;
        EXPECT_EQ(viewState.profileAngles[2][1], c.angle1) << c.x << "," << c.y;
        EXPECT_EQ(viewState.profileAngles[2][2], 0u);
        EXPECT_EQ(viewState.profileAngles[0][0], 0u);
    }
    send(MSG_LBUTTONUP, 0, 0);
    send(MSG_MOUSEMOVE, 100, 100);
    EXPECT_EQ(viewState.profileAngles[2][0], 255u);   // the drag ended with the release
}

TEST_F(WindowProcInput, ADraggedPointWaitsWhileTheMouseIsLeftOfOrAboveThePanel) {
    const ControlPoint start = profileEditor.controlPoints[5];
    int markX, markY;
    ASSERT_TRUE(findPanelPixel(markerRed, 5, markX, markY));
    send(MSG_LBUTTONDOWN, panelLeft + markX, panelTop + markY);
    ASSERT_EQ(viewState.pointDrag, 1u);
    for (auto [x, y] : {std::pair{panelLeft - 1, panelTop + 50}, std::pair{panelLeft + 50, panelTop - 1}}) {
        send(MSG_MOUSEMOVE, x, y);
        EXPECT_EQ(profileEditor.controlPoints[5].x, start.x);
        EXPECT_EQ(profileEditor.controlPoints[5].y, start.y);
        EXPECT_EQ(viewState.pointDrag, 1u);
    }
    send(MSG_MOUSEMOVE, panelLeft, panelTop + 399);
    EXPECT_EQ(profileEditor.controlPoints[5].x, 0);
    EXPECT_EQ(profileEditor.controlPoints[5].y, 399);
    // The rebuilt mesh follows: point 5 is on profile 1, whose curve moved.
    EXPECT_EQ(meshStore.vertexCount, 1200);
}

TEST_F(WindowProcInput, F9TurnsTheSelectionOnlyWhileAGeneratorIsShown) {
    viewState.selectedProfile = 2;
    for (uint8_t source : {0, 1, 2}) {
        viewState.objectSource = source;
        EXPECT_EQ(press(vkeyF(9)), 0);
        EXPECT_EQ(viewState.selectedProfile, 2) << int(source);
    }
    viewState.objectSource = 4;
    press(vkeyF(9));
    EXPECT_EQ(viewState.selectedProfile, 0);
    EXPECT_EQ(meshStore.vertexCount, 1140);   // the tubes were rebuilt
    press(vkeyF(9));
    EXPECT_EQ(viewState.selectedProfile, 1);
}

TEST_F(WindowProcInput, F7TwiceReturnsToTheStripesAndRebuildsTheBumpMapEachTime) {
    viewState.bumpSource = 1;   // the grey of the texture, so each rebuild shows
    buildStripeTexture();
    buildBumpMap(viewState.bumpSource);
    const std::vector<uint8_t> stripeBumps(BumpMap, BumpMap + mapTexelCount);
    press(vkeyF(7));
    EXPECT_EQ(viewState.textureVariant, 1);
    EXPECT_EQ(TextureMap[0], wireBackground);
    EXPECT_NE(std::vector<uint8_t>(BumpMap, BumpMap + mapTexelCount), stripeBumps);
    press(vkeyF(7));
    EXPECT_EQ(viewState.textureVariant, 0);
    EXPECT_EQ(TextureMap[16], stripeRed);
    EXPECT_EQ(std::vector<uint8_t>(BumpMap, BumpMap + mapTexelCount), stripeBumps);
}
