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
// main.cpp calls win32Backend() when KALVORIA_HAVE_WIN32 is defined. This
// header includes no Win32 header; only the files of this folder do.
#pragma once

#include "platform/platform.h"

const PlatformBackend* win32Backend();

// A program built for the window subsystem has no console of its own: when it
// was started from one and its output is not redirected, print there too.
void win32AttachParentConsole();
