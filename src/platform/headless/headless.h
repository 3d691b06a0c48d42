// The headless back-end: a virtual screen, the client area as an image in
// memory, input from a script, message boxes on standard error, no file
// dialog, and a sleep that does not sleep, so that runs are fast and the same
// arguments give the same bytes.
//
// Frames: the shell's loop calls peekMessage once per frame. Each call plays
// one frame of the script: a due message makes peekMessage true and
// getMessage returns it; `wait:N` gives N calls without one. Once the script
// is used up, the `framesAfterScript`-th call after that delivers MSG_QUIT
// with exit code 0, so an empty script with framesAfterScript 1 draws exactly
// one frame. A quit posted by the window procedure comes first.
//
// main.cpp calls headlessConfigure, then platformUse(&headlessBackend); the
// client image stays readable after the window is destroyed (for
// --screenshot). Drawing while no window is open changes nothing.
#pragma once
#include <cstdint>

#include "platform/client_image.h"
#include "platform/input_script.h"
#include "platform/message_queue.h"
#include "platform/platform.h"

struct HeadlessConfig {
    int screenWidth;
    int screenHeight;
    InputScript script;
    uint32_t framesAfterScript;   // values below 1 count as 1
};

constexpr int headlessDefaultScreenWidth = 1366;
constexpr int headlessDefaultScreenHeight = 768;

struct HeadlessState {
    HeadlessConfig config;
    ClientImage client;
    MessageQueue queue;
    ScriptCursor cursor;
    uint32_t framesSinceScript;   // peekMessage calls after the script was used up
};

extern HeadlessState headless;
extern const PlatformBackend headlessBackend;

// Starts afresh with this configuration: releases the client image, forgets
// the window, the queue and the script position.
void headlessConfigure(const HeadlessConfig& config);
HeadlessConfig headlessDefaultConfig();
