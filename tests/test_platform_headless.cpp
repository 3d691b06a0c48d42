#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform_recorder.h"

namespace {

void start(const char* script, uint32_t framesAfterScript = 1) {
    HeadlessConfig config = headlessDefaultConfig();
    std::string error;
    ASSERT_TRUE(parseInputScript(script, config.script, error)) << error;
    config.framesAfterScript = framesAfterScript;
    headlessConfigure(config);
    platformUse(&headlessBackend);
    received.clear();
    ASSERT_TRUE(platform().createWindow(8, 6, "test", recordingProcedure));
}

// The shell's loop without the drawing: one peek per frame, at most one
// message taken. Returns the frames drawn; the exit code goes to *exitCode.
int runFrames(uint32_t* exitCode, std::vector<int>* messageFrames = nullptr) {
    for (int frame = 1; frame < 100000; ++frame) {
        if (!platform().peekMessage()) continue;
        Message m{};
        if (platform().getMessage(&m) == 0) {
            EXPECT_EQ(m.type, MSG_QUIT);
            *exitCode = m.wParam;
            return frame;
        }
        if (messageFrames) messageFrames->push_back(frame);
        platform().dispatchMessage(m);
    }
    ADD_FAILURE() << "no quit";
    return 0;
}

}  // namespace

TEST(HeadlessQueue, EmptyScriptDrawsFramesAfterScriptFrames) {
    for (uint32_t frames : {0u, 1u, 2u, 5u}) {
        start("", frames);
        uint32_t code = 99;
        EXPECT_EQ(runFrames(&code), frames < 1 ? 1 : static_cast<int>(frames));
        EXPECT_EQ(code, 0u);
        EXPECT_TRUE(received.empty());
    }
}

TEST(HeadlessQueue, MessagesArriveOnePerFrameInOrder) {
    start("SPACE wait:2 F1*2 down:3,4 up:3,4", 3);
    uint32_t code = 99;
    std::vector<int> frames;
    EXPECT_EQ(runFrames(&code, &frames), 10);   // 7 script frames (messages and waits), then 3
    EXPECT_EQ(frames, (std::vector<int>{1, 4, 5, 6, 7}));
    ASSERT_EQ(received.size(), 5u);
    EXPECT_EQ(received[0].wParam, VKEY_SPACE);
    EXPECT_EQ(received[1].wParam, vkeyF(1));
    EXPECT_EQ(received[2].wParam, vkeyF(1));
    EXPECT_EQ(received[3].type, MSG_LBUTTONDOWN);
    EXPECT_EQ(received[3].lParam, packMousePosition(3, 4));
    EXPECT_EQ(received[4].type, MSG_LBUTTONUP);
}

TEST(HeadlessQueue, PeekDoesNotRemoveAndPostedQuitWinsOverTheScript) {
    start("SPACE TAB TAB", 1);
    EXPECT_TRUE(platform().peekMessage());
    EXPECT_TRUE(platform().peekMessage());   // still the same message: no frame is played
    Message m{};
    EXPECT_EQ(platform().getMessage(&m), 1);
    EXPECT_EQ(m.wParam, VKEY_SPACE);
    platform().postQuitMessage(7);
    EXPECT_TRUE(platform().peekMessage());
    EXPECT_EQ(platform().getMessage(&m), 0);
    EXPECT_EQ(m.type, MSG_QUIT);
    EXPECT_EQ(m.wParam, 7u);
}

TEST(HeadlessQueue, GetMessageWithoutPeekSkipsWaitsAndEndsInQuit) {
    start("wait:1000 ESC", 1);
    Message m{};
    EXPECT_EQ(platform().getMessage(&m), 1);
    EXPECT_EQ(m.wParam, VKEY_ESCAPE);
    EXPECT_EQ(platform().getMessage(&m), 0);
}

TEST(HeadlessQueue, CloseDestroysTheWindowWhichPostsQuit) {
    start("close SPACE", 5);
    uint32_t code = 99;
    EXPECT_EQ(runFrames(&code), 2);   // the frame after the close is the last
    EXPECT_EQ(code, 0u);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].type, MSG_CLOSE);
    EXPECT_EQ(received[1].type, MSG_DESTROY);   // delivered inside the close's dispatch
    platform().destroyWindow();                 // shut-down destroys again: no second destroy
    EXPECT_EQ(received.size(), 2u);
}

TEST(HeadlessQueue, DefaultProcedureReturnsZeroAndLeavesOtherMessagesAlone) {
    start("", 1);
    for (uint32_t type : {MSG_KEYDOWN, MSG_SYSKEYDOWN, MSG_MOUSEMOVE, MSG_LBUTTONDOWN, MSG_LBUTTONUP})
        EXPECT_EQ(platform().defaultWindowProc(Message{type, 0x79, 0}), 0);
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(headless.queue.windowOpen);
}

TEST(HeadlessBackend, ClientImageKeepsTheLastFrameShownWhileTheWindowWasOpen) {
    start("", 1);
    const ClientImage& client = headless.client;
    ASSERT_EQ(client.width, 8);
    ASSERT_EQ(client.height, 6);
    const uint32_t red = 0xFFFF0000;
    const ImageHeader header = {40, 1, -1, 1, 32, 0, 0, 0, 0, 0, 0};
    platform().stretchBlit(&red, header, {0, 0, 1, 1}, {0, 0, 8, 6});
    EXPECT_EQ(client.pixels[47], 0xFF0000u);
    platform().requestRepaint();   // erases to the background colour
    EXPECT_EQ(client.pixels[47], windowBackgroundColour);
    platform().stretchBlit(&red, header, {0, 0, 1, 1}, {0, 0, 8, 6});
    platform().destroyWindow();
    const uint32_t blue = 0xFF;
    platform().stretchBlit(&blue, header, {0, 0, 1, 1}, {0, 0, 8, 6});
    platform().printText(0, 0, "x", 1);
    EXPECT_EQ(client.pixels[0], 0xFF0000u);
}

TEST(HeadlessBackend, ScreenSizeAndServices) {
    HeadlessConfig config = headlessDefaultConfig();
    EXPECT_EQ(config.screenWidth, 1366);
    EXPECT_EQ(config.screenHeight, 768);
    config.screenWidth = 800;
    config.screenHeight = 600;
    headlessConfigure(config);
    platformUse(&headlessBackend);
    int w = 0, h = 0;
    platform().screenSize(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    char path[16] = "unchanged";
    EXPECT_EQ(platform().openFileDialog(path, sizeof path), FileDialogResult::unavailable);
    EXPECT_STREQ(path, "");
    testing::internal::CaptureStderr();
    platform().messageBox("Startup failed.", true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Startup failed.\n");
    auto* memory = static_cast<uint8_t*>(platform().allocZeroed(64));
    ASSERT_NE(memory, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(memory[i], 0);
    platform().freeMemory(memory);
}
