#include "platform/headless/headless.h"

#include "platform/band_text.h"

#include <cstdio>
#include <cstdlib>

HeadlessState headless = {{headlessDefaultScreenWidth, headlessDefaultScreenHeight, {}, 1}, {}, {}, {}, 0};

namespace {

void screenSize(int* width, int* height) {
    *width = headless.config.screenWidth;
    *height = headless.config.screenHeight;
}

void* allocZeroed(size_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }

void freeMemory(void* memory) { std::free(memory); }

bool createWindow(int clientWidth, int clientHeight, const char*, WindowProcedure procedure) {
    if (headless.queue.windowOpen) return false;
    clientImageRelease(headless.client);
    if (!clientImageCreate(headless.client, clientWidth, clientHeight)) return false;
    headless.queue.procedure = procedure;
    headless.queue.windowOpen = true;
    return true;
}

void destroyWindow() { queueCloseWindow(headless.queue); }

void stretchBlit(const uint32_t* pixels, const ImageHeader& header, ClientRect from, ClientRect to) {
    if (headless.queue.windowOpen) clientImageStretchBlit(headless.client, pixels, header, from, to);
}

void printText(int x, int y, const char* text, int length) {
    if (headless.queue.windowOpen) bandTextPrint(headless.client, x, y, text, length);
}

// One frame of input: fills the queue's waiting message when the script has
// one due, or posts the final quit.
void playFrame() {
    Message message;
    switch (advanceScript(headless.cursor, &message)) {
    case ScriptFrame::message:
        headless.queue.waiting = message;
        headless.queue.hasWaiting = true;
        break;
    case ScriptFrame::wait:
        break;
    case ScriptFrame::ended: {
        uint32_t frames = headless.config.framesAfterScript < 1 ? 1 : headless.config.framesAfterScript;
        if (++headless.framesSinceScript >= frames) queuePostQuit(headless.queue, 0);
        break;
    }
    }
}

bool peekMessage() {
    if (!queueHasMessage(headless.queue)) playFrame();
    return queueHasMessage(headless.queue);
}

// Never blocks: frames are played until a message is due (the script ends in
// a quit, so this terminates).
int getMessage(Message* message) {
    while (!queueHasMessage(headless.queue)) playFrame();
    return queueTake(headless.queue, message);
}

intptr_t dispatchMessage(const Message& message) { return queueDispatch(headless.queue, message); }

intptr_t defaultWindowProc(const Message& message) { return queueDefaultProcedure(message, destroyWindow); }

void postQuitMessage(int exitCode) { queuePostQuit(headless.queue, exitCode); }

// The background is erased at once; the shell draws everything else anew
// every frame.
void requestRepaint() {
    if (headless.queue.windowOpen) clientImageFill(headless.client, windowBackgroundColour);
}

void sleepMs(uint32_t) {}

void messageBox(const char* text, bool) { std::fprintf(stderr, "%s\n", text); }

FileDialogResult openFileDialog(char* path, size_t pathCapacity) {
    if (path && pathCapacity) path[0] = '\0';
    return FileDialogResult::unavailable;
}

}  // namespace

const PlatformBackend headlessBackend = {
    "headless",       screenSize,        allocZeroed,     freeMemory,         createWindow,
    destroyWindow,    stretchBlit,       printText,       peekMessage,        getMessage,
    dispatchMessage,  defaultWindowProc, postQuitMessage, requestRepaint,     sleepMs,
    hostCycleCounter, messageBox,        openFileDialog,  stdioReadWholeFile, stdioWriteWholeFile,
    stdioFreeFileData, stdioLastFileError,
};

HeadlessConfig headlessDefaultConfig() {
    return {headlessDefaultScreenWidth, headlessDefaultScreenHeight, {}, 1};
}

void headlessConfigure(const HeadlessConfig& config) {
    clientImageRelease(headless.client);
    headless.config = config;
    headless.queue = {};
    headless.cursor = {&headless.config.script, 0, 0};
    headless.framesSinceScript = 0;
}
