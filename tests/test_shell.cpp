// The shell end to end, in-process: start-up, frame loop, keys and
// presentation through the headless back-end with a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "maps/lights.h"
#include "mesh/builtin_objects.h"
#include "fade_reference.h"
#include "mesh/mesh_store.h"
#include "mesh_test_support.h"
#include "shell/view_state.h"
#include "platform/headless/headless.h"
#include "raster/screen.h"
#include "shell/load_object.h"
#include "shell/shell.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int exitCode = -1;
    int framesSeen = 0;
    std::vector<uint32_t> frame;
    ViewState view{};
    std::vector<Float3> vertices;
    std::vector<Face> faces;
};

// Everything the callback sees after the last frame.
std::function<void()> atEnd;
// A file removed when the shell takes its first message, after start-up.
fs::path deleteOnFirstMessage;
// Called then too.
void (*onFirstMessage)() = nullptr;
// The text of the last message box shown.
std::string lastMessageBox;

void afterLastFrame(void* context) {
    ProgramRun& run = *static_cast<ProgramRun*>(context);
    run.frame.assign(FrameBuffer, FrameBuffer + size_t(screen.screenWidth) * screen.viewHeight);
    run.view = viewState;
    run.vertices.assign(meshStore.vertices, meshStore.vertices + meshStore.vertexCount);
    run.faces.assign(meshStore.faces, meshStore.faces + meshStore.faceCount);
    if (atEnd) atEnd();
}

ProgramRun runProgram(const std::string& path, const char* script, uint32_t frames = 1, int w = 1366, int h = 768) {
    HeadlessConfig config = headlessDefaultConfig();
    config.screenWidth = w;
    config.screenHeight = h;
    std::string error;
    EXPECT_TRUE(parseInputScript(script, config.script, error)) << error;
    config.framesAfterScript = frames;
    headlessConfigure(config);
    static PlatformBackend backend;
    backend = headlessBackend;
    backend.cycleCounter = [] { return uint64_t(1); };
    backend.messageBox = [](const char* text, bool) { lastMessageBox = text; };
    lastMessageBox.clear();
    backend.getMessage = [](Message* m) {
        if (!deleteOnFirstMessage.empty()) fs::remove(deleteOnFirstMessage);
        deleteOnFirstMessage.clear();
        if (onFirstMessage) onFirstMessage();
        onFirstMessage = nullptr;
        return headlessBackend.getMessage(m);
    };
    platformUse(&backend);
    ProgramRun run;
    ShellOptions options{path.c_str(), afterLastFrame, &run, false};
    run.exitCode = runShell(options);
    atEnd = nullptr;
    return run;
}

// A 3DS file whose unit box is the box itself: (1, 0, 0) stays, so it lands
// at (centreX + viewScale, centreY) = (1017, 384) on a 1366 x 768 screen.
// Names carry the process id: suites of several builds may run at once.
fs::path tempPath(const std::string& name) {
    return fs::temp_directory_path() / (std::to_string(::getpid()) + "-" + name);
}

fs::path writeBoxFile(const char* name) {
    Bytes file = file3ds(meshObject("box", {{-1, -1, -1}, {1, 0, 0}, {0, 1, 1}, {0.5f, -0.5f, 0.25f}},
                                    {{0, 1, 2}, {1, 3, 2}}));
    fs::path p = tempPath(name);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    return p;
}

uint32_t clientPixel(int x, int y) { return headless.client.pixels[y * headless.client.width + x]; }

}  // namespace

TEST(Shell, FirstFramePlotsTheModelVerticesAndNothingElse) {
    fs::path file = writeBoxFile("kalvoria-shell-box.3ds");
    ProgramRun run = runProgram(file.string(), "");
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.frame.size(), size_t(1366) * 668);
    // Angles (0, 0, 0) and viewScale 334: each vertex at (683 + 334x, 384 + 334y).
    std::vector<size_t> expected;
    for (Float3 v : {Float3{-1, -1, -1}, Float3{1, 0, 0}, Float3{0, 1, 1}, Float3{0.5f, -0.5f, 0.25f}}) {
        float x = 683.0f + 334.0f * v.x, y = 384.0f + 334.0f * v.y;
        int ix = int(std::nearbyint(x)), iy = int(std::nearbyint(y));
        if (ix > 0 && iy > 0 && ix < 1366 && iy < 668) expected.push_back(size_t(iy) * 1366 + ix);
    }
    EXPECT_EQ(run.frame[384 * 1366 + 1017], 0xFFFFFFFFu);
    for (size_t i = 0; i < run.frame.size(); ++i) {
        bool plotted = std::find(expected.begin(), expected.end(), i) != expected.end();
        ASSERT_EQ(run.frame[i], plotted ? 0xFFFFFFFFu : 0u) << "pixel " << i % 1366 << "," << i / 1366;
    }
    // The header band keeps the window background until SPACE; the name is black on white.
    EXPECT_EQ(clientPixel(700, 5) & 0xFFFFFF, clientPixel(1300, 25) & 0xFFFFFF);
    EXPECT_EQ(clientPixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);
    fs::remove(file);
}

TEST(Shell, SpaceCyclesTheFourteenModesAndBlanksTheHeaderBand) {
    fs::path file = writeBoxFile("kalvoria-shell-space.3ds");
    for (int presses : {1, 13, 14}) {
        ProgramRun run = runProgram(file.string(), ("SPACE*" + std::to_string(presses)).c_str());
        EXPECT_EQ(static_cast<int>(run.view.renderMode), presses % renderModeCount);
        // Away from the text box the band is black once SPACE was pressed.
        for (int x : {400, 800, 1365})
            for (int y : {0, 15, 29}) EXPECT_EQ(clientPixel(x, y) & 0xFFFFFF, 0u) << x << "," << y;
    }
    fs::remove(file);
}

#if KALVORIA_HAVE_ASSIMP
// An imported file's mesh is kept: returning to it takes no second import,
// which could fail (the child has a time limit) where the first succeeded.
TEST(Shell, AnImportedMeshComesBackWithoutASecondImport) {
    fs::path file = fs::temp_directory_path() / ("kalvoria-shell-" + std::to_string(::getpid()) + ".obj");
    std::ofstream(file) << "v -1 -1 0\nv 1 -1 0\nv 0 1 0.5\nv 0 0 2\nf 1 2 3\nf 1 2 4\nf 2 3 4\nf 3 1 4\n";
    ProgramRun first = runProgram(file.string(), "");
    ASSERT_EQ(first.exitCode, 0);
    ASSERT_EQ(first.faces.size(), 4u);
    // Once the program runs, any further import would fail.
    onFirstMessage = [] { importChildTrouble = ImportChildTrouble::crash; };
    ProgramRun back = runProgram(file.string(), "F2*6");
    importChildTrouble = ImportChildTrouble::none;
    EXPECT_EQ(back.exitCode, 0);
    EXPECT_EQ(back.view.objectSource, 0);
    ASSERT_EQ(back.vertices.size(), first.vertices.size());
    for (size_t i = 0; i < back.vertices.size(); ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(back.vertices[i].x), std::bit_cast<uint32_t>(first.vertices[i].x));
    fs::remove(file);
}
#endif

TEST(Shell, ObjectSourcesCycleAndTheFileIsParsedAgainFromMemory) {
    fs::path file = writeBoxFile("kalvoria-shell-sources.3ds");
    ProgramRun tetra = runProgram(file.string(), "F2 F2");
    EXPECT_EQ(tetra.view.objectSource, 2);
    EXPECT_EQ(tetra.vertices.size(), 4u);
    EXPECT_EQ(tetra.faces.size(), 4u);
    EXPECT_EQ(tetra.faces[0].a, 0);
    EXPECT_EQ(tetra.faces[0].b, 2);
    EXPECT_EQ(tetra.faces[0].c, 1);

    ProgramRun heart = runProgram(file.string(), "F2");
    EXPECT_EQ(heart.vertices.size(), 76u);
    EXPECT_EQ(heart.faces.size(), 108u);

    // The file is deleted once the first frame is drawn; six presses still bring it back.
    ProgramRun first = runProgram(file.string(), "");
    deleteOnFirstMessage = file;
    ProgramRun back = runProgram(file.string(), "F2*6");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(back.view.objectSource, 0);
    EXPECT_EQ(back.vertices.size(), first.vertices.size());
    for (size_t i = 0; i < back.vertices.size(); ++i) {
        EXPECT_EQ(std::bit_cast<uint32_t>(back.vertices[i].x), std::bit_cast<uint32_t>(first.vertices[i].x));
        EXPECT_EQ(std::bit_cast<uint32_t>(back.vertices[i].y), std::bit_cast<uint32_t>(first.vertices[i].y));
    }
}

TEST(Shell, ZoomTurningAndAxisKeys) {
    fs::path file = writeBoxFile("kalvoria-shell-keys.3ds");
    ProgramRun zoom = runProgram(file.string(), "F3 F4");
    EXPECT_EQ(std::bit_cast<uint32_t>(zoom.view.viewScale),
              std::bit_cast<uint32_t>(float(float(334.0f * 1.2f) * 0.8f)));
    ProgramRun pad = runProgram(file.string(), "ADD SUBTRACT");
    EXPECT_EQ(pad.view.viewScale, zoom.view.viewScale);

    // Three frames are drawn after F11 twice: turning goes on.
    ProgramRun turning = runProgram(file.string(), "F11 F11", 3);
    ProgramRun stopped = runProgram(file.string(), "F11", 3);
    EXPECT_EQ(turning.view.rotationStep, 1u);
    EXPECT_EQ(stopped.view.rotationStep, 0u);
    EXPECT_GT(turning.view.rotationAngles[0], stopped.view.rotationAngles[0]);

    ProgramRun axis = runProgram(file.string(), "F12*3");
    EXPECT_EQ(axis.view.rotationAxis, 0);
    ProgramRun axis1 = runProgram(file.string(), "F12");
    EXPECT_EQ(axis1.view.rotationAxis, 1);
    fs::remove(file);
}

TEST(Shell, AnglesWrapFrom255To0) {
    fs::path file = writeBoxFile("kalvoria-shell-wrap.3ds");
    // One step per frame: after 300 frames angle 0 has passed 255 and stands at 44.
    ProgramRun run = runProgram(file.string(), "", 300, 640, 480);
    EXPECT_EQ(run.view.rotationAngles[0], 44u);
    fs::remove(file);
}

TEST(Shell, TheStripAboveThePanelKeepsItsPixelsAndSourceZeroCoversItAgain) {
    fs::path file = writeBoxFile("kalvoria-shell-strip.3ds");
    // Client pixels of columns x0.. x1 - 1, rows y0 .. y1 - 1.
    auto area = [](int x0, int x1, int y0, int y1) {
        std::vector<uint32_t> pixels;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) pixels.push_back(clientPixel(x, y) & 0xFFFFFFu);
        return pixels;
    };
    // Rotation stopped, so every frame of a source is the same picture; flat
    // shading, zoomed, so the tetrahedron reaches the strip's columns.
    const std::string still = "F11 SPACE F3 F3";
    runProgram(file.string(), (still + " F2 F2").c_str(), 2);
    const std::vector<uint32_t> tetraStrip = area(966, 1366, 30, 298);
    EXPECT_TRUE(std::any_of(tetraStrip.begin(), tetraStrip.end(), [](uint32_t p) { return p != 0; }));
    // Source 3: the picture is squeezed beside the panel, the strip is not painted.
    runProgram(file.string(), (still + " F2 F2 F2").c_str(), 2);
    EXPECT_EQ(area(966, 1366, 30, 298), tetraStrip);
    // Back at source 0 the full-width picture covers the strip and the panel's place.
    runProgram(file.string(), still.c_str(), 2);
    const std::vector<uint32_t> filePicture = area(0, 1366, 30, 698);
    runProgram(file.string(), (still + " F2*6").c_str(), 2);
    EXPECT_EQ(area(0, 1366, 30, 698), filePicture);
    fs::remove(file);
}

TEST(Shell, EscapeAndCloseEndWithExitCodeZero) {
    fs::path file = writeBoxFile("kalvoria-shell-quit.3ds");
    // A long script after the quit is never played.
    int frames = 0;
    atEnd = [&frames] { frames = int(viewState.rotationAngles[0]); };
    ProgramRun esc = runProgram(file.string(), "ESCAPE SPACE SPACE SPACE", 50);
    EXPECT_EQ(esc.exitCode, 0);
    // Frame 1, then ESC, then one more frame before the quit is seen.
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(esc.view.renderMode, RenderMode::nodes);
    ProgramRun closed = runProgram(file.string(), "close SPACE", 50);
    EXPECT_EQ(closed.exitCode, 0);
    EXPECT_EQ(closed.view.renderMode, RenderMode::nodes);
    fs::remove(file);
}

TEST(Shell, RefusedFilesEndCleanly) {
    // Missing, empty, one byte, and a 3DS main chunk with nothing in it.
    std::vector<std::pair<std::string, Bytes>> cases = {
        {"kalvoria-empty.3ds", {}}, {"kalvoria-one.asc", {'M'}}, {"kalvoria-bare.3ds", {0x4D, 0x4D, 6, 0, 0, 0}}};
    for (auto& [name, bytes] : cases) {
        fs::path p = tempPath(name);
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        ProgramRun run = runProgram(p.string(), "");
        EXPECT_EQ(run.exitCode, 0) << name;
        EXPECT_TRUE(run.frame.empty()) << name << ": no frame is drawn";
        EXPECT_EQ(lastMessageBox, "Not an 3d object file or read error.") << name;
        fs::remove(p);
    }
    ProgramRun missing = runProgram(tempPath("kalvoria-no-such-file.3ds").string(), "");
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_TRUE(missing.frame.empty());
    EXPECT_EQ(lastMessageBox, "Not an 3d object file or read error.");
}

TEST(Shell, TheFirstWordNotTheNameChoosesTheReader) {
    // A 3DS file named .asc is read as 3DS: its vertex (1, 0, 0) is plotted.
    fs::path file = writeBoxFile("kalvoria-shell-box.asc");
    ProgramRun run = runProgram(file.string(), "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(lastMessageBox.empty());
    ASSERT_EQ(run.frame.size(), size_t(1366) * 668);
    EXPECT_EQ(run.frame[384 * 1366 + 1017], 0xFFFFFFFFu);
    fs::remove(file);
}


TEST(Shell, TrailsKeepTheStillVerticesWhileTheRestFades) {
    fs::path file = writeBoxFile("kalvoria-shell-trails.3ds");
    // Trails on, rotation stopped; the 30th frame against one reference pass
    // over the 29th, with the vertices plotted on top again.
    ProgramRun before = runProgram(file.string(), "F11 F1", 28, 600, 500);
    ProgramRun after = runProgram(file.string(), "F11 F1", 29, 600, 500);
    std::vector<uint32_t> expected = before.frame;
    expected.resize(size_t(600) * 500);
    referenceFade(expected, 600, 400);
    expected.resize(size_t(600) * 400);
    size_t white = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (after.frame[i] == 0xFFFFFFFFu) {
            ++white;
            continue;   // plotted again this frame
        }
        ASSERT_EQ(after.frame[i], expected[i]) << "pixel " << i % 600 << "," << i / 600;
    }
    EXPECT_GE(white, 3u);
    // The faded surroundings are not black: the trail spreads.
    size_t lit = 0;
    for (uint32_t p : after.frame) lit += (p != 0 && p != 0xFFFFFFFFu);
    EXPECT_GT(lit, 10u);
    fs::remove(file);
}
