// The SDL2 back-end for Linux and macOS: one window whose client area is the
// compositor's image (platform/client_image.h), shown through a streaming
// texture once per frame, when the shell looks for a message.
//
// Input: key presses become MSG_KEYDOWN with Win32 virtual-key codes (SDL's
// key repeat repeats them, as auto-repeat does); with ALT held, and for ALT
// and F10 themselves, MSG_SYSKEYDOWN. The left button and mouse motion become
// the mouse messages in client coordinates; closing the window (or SDL_QUIT,
// e.g. from Ctrl-C) becomes MSG_CLOSE. One message is taken per frame; the
// rest wait in SDL's queue. An input script (--input) is turned into SDL
// events, one frame at a time, so that it takes the user's path.
//
// Text is drawn as the headless back-end draws it (platform/band_text.h), so
// the window shows the headless screenshot's pixels, band included. The
// open-file dialog is GTK 3's file chooser where the build found GTK.
//
// main.cpp calls sdlStart, then platformUse(&sdlBackend), and sdlShutdown at
// the end.
#pragma once
#include "platform/input_script.h"
#include "platform/platform.h"

struct SdlConfig {
    int screenWidth;   // 0 x 0: the desktop's size
    int screenHeight;
    InputScript script;
    // When set, the window's pixels as the renderer shows them are written
    // there as a PNG file just before the window is destroyed. The pointer is
    // kept, not copied: the text must live until sdlShutdown.
    const char* capturePath;
    // Refuse a video driver that shows no window (see isWindowingVideoDriver):
    // the program sets it; tests on SDL's dummy driver leave it off.
    bool windowingDriverOnly;
};

extern const PlatformBackend sdlBackend;

// Starts SDL's video subsystem with this configuration. Returns null, or a
// message saying why there is no window to be had (no display, or, with
// windowingDriverOnly, only a video driver that shows nothing; SDL is then
// shut down again).
const char* sdlStart(const SdlConfig& config);

// True for the video drivers that put a window on a screen (x11, wayland and
// the other systems' own); kmsdrm, which takes over the console, only when
// `requested` (SDL_VIDEODRIVER, may be null) names it.
bool isWindowingVideoDriver(const char* driver, const char* requested);
void sdlShutdown();
