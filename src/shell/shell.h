// The application shell: start-up, the frame loop, presentation and shut-down.
//
// runShell measures the screen, allocates the two buffers, opens the window,
// reads and prepares the object file and every map, then draws, turns, shows
// and labels one frame after another until the window procedure posts quit.
// Everything goes through the platform back-end chosen before the call.
#pragma once
#include <cstdint>

#include "platform/platform.h"

struct ShellOptions {
    const char* objectPath;   // the object file; null asks through the open-file dialog
    // Called once after the last frame, while the buffers still exist.
    void (*afterLastFrame)(void* context);
    void* context;
    // Once a second: milliseconds per frame, faces and pixels of the last frame, on standard output.
    bool printStats;
};

// Returns the process exit code: the WM_QUIT code, 0 for every ending.
int runShell(const ShellOptions& options);

// The window procedure: keys, mouse and destroy.
intptr_t windowProc(const Message& message);

// Image headers through which the frame buffer and the panel are shown.
extern ImageHeader mainImageHeader;
extern ImageHeader panelImageHeader;

constexpr const char* windowTitle = "Kalvoria SSE2";
constexpr int headerBandRows = 30;
constexpr const char* startupFailedText = "Startup failed.";
