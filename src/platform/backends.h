// The choice of the back-end for one run of the program, for main.cpp: the
// one place that knows which back-ends this build has and how each is
// started, so that the command line talks to them only through here and
// platform.h.
//
// startBackend configures and starts the headless back-end or this build's
// window back-end (Win32 on Windows, else SDL where the build has it) and
// makes it the current platform(); stopBackend ends it after the shell has
// returned.
#pragma once
#include <cstdint>

#include "platform/client_image.h"
#include "platform/input_script.h"
#include "platform/platform.h"

struct BackendRequest {
    bool headless;
    int screenWidth, screenHeight;   // 0 x 0: the real screen, or 1366 x 768 headless
    const InputScript* script;       // null: no input
    uint32_t framesAfterScript;      // headless: frames drawn after the script is used up (0 counts as 1)
    int32_t seed;                    // 0..65535: every cycle-counter reading gives it; -1: the real counter
};

enum class BackendOutcome : uint8_t {
    started,
    noWindow,          // a window back-end is built but cannot open a window here (`why` says why)
    noWindowBackend,   // this build has only the headless back-end
};

struct BackendStart {
    BackendOutcome outcome;
    const char* why;   // for noWindow
};

BackendStart startBackend(const BackendRequest& request);
void stopBackend();

// The headless client area as a user would see it, after the last frame
// (for --screenshot); no pixels unless the headless back-end ran.
const ClientImage& headlessClientImage();

// The headless back-end with its defaults as the current platform(), for
// commands that only read files (--info).
void useHeadlessBackend();

// A window program started from a console prints there (Windows; nothing elsewhere).
void attachParentConsole();
