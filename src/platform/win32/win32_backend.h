// The Win32 back-end: the real window, GDI drawing, message queue, common
// dialog, kernel file access and virtual memory of 32-bit Windows.
//
// The window class is "mirova"; the one window has the style
// WS_OVERLAPPEDWINDOW | WS_VISIBLE and exactly the client size asked for; one
// device context from GetDC serves all drawing until destroyWindow releases
// it. Messages reach the shell's procedure with their Win32 values unchanged,
// and its default handling is DefWindowProcA of the very message Windows sent.
// The buffer of readWholeFile lives on the process heap (HeapAlloc, then
// HeapReAlloc; HeapFree when a read fails, and in freeFileData).
//
// An input script (--input) is posted into the real message queue, one
// frame's worth each time the shell looks for a message, so that it takes the
// path of the user's input (TranslateMessage, DispatchMessageA, DefWindowProcA).
//
// main.cpp calls win32Configure, then platformUse(win32Backend()), when
// KALVORIA_HAVE_WIN32 is defined. This header includes no Win32 header; only
// the files of this folder do.
#pragma once

#include "platform/input_script.h"
#include "platform/platform.h"

struct Win32Config {
    int screenWidth;   // 0 x 0: the screen's own size (GetSystemMetrics)
    int screenHeight;
    InputScript script;
};

void win32Configure(const Win32Config& config);
const PlatformBackend* win32Backend();

// A program built for the window subsystem has no console of its own: when it
// was started from one and its output is not redirected, print there too.
void win32AttachParentConsole();
