// The browser back-end (emscripten): the page's canvas (id "screen") is the
// client area, composited in memory as in the headless back-end and put on
// the canvas once per frame as ImageData; the mode name is printed on it with
// the page's sans-serif font, black on an opaque white box.
//
// Frames: the shell's sleep shows the frame and waits for the browser's next
// animation frame, so the loop draws once per animation frame and the page
// stays live. Input: key presses on the focused canvas become MSG_KEYDOWN with
// the Win32 virtual-key codes (ALT held, ALT itself and F10: MSG_SYSKEYDOWN);
// the keys the program knows, F5 and F11 among them, are kept from the
// browser. The left button and mouse motion over the canvas become the mouse
// messages in canvas coordinates. Events wait in a fixed ring; one message is
// taken per frame. An input script plays one frame at a time, exactly as in
// the headless back-end, ahead of the user's events; with framesAfterScript
// the run ends that many frames after the script.
//
// Files: readWholeFile reads the page's in-memory file system (the sample
// object, and the files the user gives); writeWholeFile hands the bytes to the
// browser as a download named after the path's last part. Message boxes show
// their text in the page (element id "message").
//
// web_main.cpp calls webConfigure before each run of the shell, then
// platformUse(&webBackend).
#pragma once
#include <cstdint>

#include "platform/input_script.h"
#include "platform/platform.h"

struct WebConfig {
    int screenWidth;   // 0 x 0: the page's size
    int screenHeight;
    InputScript script;
    uint32_t framesAfterScript;   // 0: the run goes on until the user ends it
};

extern const PlatformBackend webBackend;

// Starts a run afresh with this configuration: the queue, the script position,
// the frame count; events the user gave before it are dropped.
void webConfigure(const WebConfig& config);

// What ended the last run, and how many frames it showed.
struct WebRunResult {
    uint32_t framesShown;
    bool fileChosen;   // the user gave a file: the run was closed for it
};
WebRunResult webRunResult();

// Waits, one animation frame at a time, until the user presses a key or the
// left button on the canvas or gives a file; true for a file.
bool webWaitForRestart();

// The client area's size the page leaves for the canvas.
void webPageClientSize(int* width, int* height);

// A line of state for the page (element id "status").
void webShowStatus(const char* text);
