#include "platform/win32/win32_backend.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commdlg.h>
#include <intrin.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/win32/dib_crop.h"

namespace {

// What Windows handed to the window procedure, so that the default handling
// gets the real handle and parameters. A message sent while another is being
// handled (DestroyWindow sends WM_DESTROY from inside WM_CLOSE) saves and
// restores the outer one.
struct WindowMessage {
    HWND window;
    UINT type;
    WPARAM wParam;
    LPARAM lParam;
    bool active;
};

struct Win32State {
    Win32Config config;
    ScriptCursor cursor;        // playback position in config.script
    HWND window;
    HDC deviceContext;          // from GetDC right after the window exists; all drawing goes here
    WindowProcedure procedure;  // the shell's, called for every message the window receives
    WindowMessage current;      // the message the procedure is handling now
    MSG taken;                  // the message getMessage took last, for dispatchMessage
    bool hasTaken;
    char fileName[MAX_PATH];    // the open-file dialog's buffer, empty at start
};

Win32State win32 = {};

constexpr char windowClassName[] = "mirova";
constexpr DWORD windowStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
static_assert(windowStyle == 0x10CF0000);

// The dialog's filter string, from the current filters.
const char* objectFileFilter() {
    static char text[8192];
    writeFilterPairs(text, sizeof text);
    return text;
}

// The dialog record as it was before Windows 2000 added its last three fields:
// 76 bytes in a 32-bit program. Every Windows accepts this size.
constexpr DWORD openFileNameSize =
    offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(OPENFILENAMEA::lpTemplateName);
#ifndef _WIN64
static_assert(openFileNameSize == 76);
#endif
constexpr DWORD openFileFlags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
static_assert(openFileFlags == 0x81800);

Message toMessage(UINT type, WPARAM wParam, LPARAM lParam) {
    // In a 32-bit program WPARAM and LPARAM are 32 bits wide: nothing is lost.
    return Message{type, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam)};
}

LRESULT CALLBACK windowProcedure(HWND window, UINT type, WPARAM wParam, LPARAM lParam) {
    if (!win32.procedure) return DefWindowProcA(window, type, wParam, lParam);
    const WindowMessage outer = win32.current;
    win32.current = WindowMessage{window, type, wParam, lParam, true};
    const LRESULT result = win32.procedure(toMessage(type, wParam, lParam));
    win32.current = outer;
    // The last message a window gets, whoever destroyed it (DefWindowProcA
    // does on WM_CLOSE): drawing and destroyWindow must not use it again.
    if (type == WM_NCDESTROY && window == win32.window) {
        if (win32.deviceContext) ReleaseDC(window, win32.deviceContext);
        win32.deviceContext = nullptr;
        win32.window = nullptr;
    }
    return result;
}

void screenSize(int* width, int* height) {
    if (win32.config.screenWidth > 0 && win32.config.screenHeight > 0) {
        *width = win32.config.screenWidth;
        *height = win32.config.screenHeight;
        return;
    }
    *width = GetSystemMetrics(SM_CXSCREEN);
    *height = GetSystemMetrics(SM_CYSCREEN);
}

void* allocZeroed(size_t bytes) {
    // Freshly committed pages read as zero.
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void freeMemory(void* memory) {
    if (memory) VirtualFree(memory, 0, MEM_RELEASE);
}

bool createWindow(int clientWidth, int clientHeight, const char* title, WindowProcedure procedure) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.style = 0;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A system colour index plus one stands for that colour's brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_SCROLLBAR + 1));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = windowClassName;
    if (!RegisterClassA(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

    RECT outer = {0, 0, clientWidth, clientHeight};
    if (!AdjustWindowRect(&outer, windowStyle, FALSE)) return false;
    win32.procedure = procedure;
    win32.window = CreateWindowExA(0, windowClassName, title, windowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                   outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                   instance, nullptr);
    if (win32.window) win32.deviceContext = GetDC(win32.window);
    if (!win32.deviceContext) {
        // The shell is told there is no window, so it must not hear of this
        // one's destruction: the quit message its WM_DESTROY handling posts
        // would end the message box that reports the failure at once.
        win32.procedure = nullptr;
        if (win32.window) DestroyWindow(win32.window);
        win32.window = nullptr;
        return false;
    }
    // Nearest neighbour: a squeezed picture leaves pixels out instead of
    // AND-ing them together, as the device context's default mode would.
    SetStretchBltMode(win32.deviceContext, COLORONCOLOR);
    ShowWindow(win32.window, SW_SHOW);
    return true;
}

void destroyWindow() {
    if (win32.deviceContext) ReleaseDC(win32.window, win32.deviceContext);
    win32.deviceContext = nullptr;
    if (win32.window) DestroyWindow(win32.window);
    win32.window = nullptr;
}

void stretchBlit(const uint32_t* pixels, const ImageHeader& header, ClientRect from, ClientRect to) {
    const DibCrop crop = cropForStretch(header, from);
    if (!crop.drawable || !win32.deviceContext) return;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = crop.width;
    info.bmiHeader.biHeight = crop.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biXPelsPerMeter = header.xPelsPerMeter;
    info.bmiHeader.biYPelsPerMeter = header.yPelsPerMeter;
    StretchDIBits(win32.deviceContext, to.x, to.y, to.width, to.height, crop.sourceX, 0, from.width,
                  from.height, pixels + crop.firstPixel, &info, DIB_RGB_COLORS, SRCCOPY);
}

void printText(int x, int y, const char* text, int length) {
    // The device context's defaults: system font, black on an opaque white box.
    if (win32.deviceContext) TextOutA(win32.deviceContext, x, y, text, length);
}

// Once per frame: post this frame's scripted message, if any, then look.
bool peekMessage() {
    Message scripted;
    if (win32.window && advanceScript(win32.cursor, &scripted) == ScriptFrame::message) {
        PostMessageA(win32.window, scripted.type, scripted.wParam, static_cast<LPARAM>(scripted.lParam));
    }
    MSG probe;
    return PeekMessageA(&probe, nullptr, 0, 0, PM_NOREMOVE) != 0;
}

int getMessage(Message* message) {
    // Zeroed first: when GetMessageA fails (-1) the loop goes on and
    // dispatches the record like any other, and an empty one does nothing.
    win32.taken = MSG{};
    const BOOL result = GetMessageA(&win32.taken, nullptr, 0, 0);
    win32.hasTaken = true;
    *message = toMessage(win32.taken.message, win32.taken.wParam, win32.taken.lParam);
    return result == 0 ? 0 : 1;
}

intptr_t dispatchMessage(const Message& message) {
    const MSG& taken = win32.taken;
    if (win32.hasTaken && taken.message == message.type &&
        static_cast<uint32_t>(taken.wParam) == message.wParam &&
        static_cast<uint32_t>(taken.lParam) == message.lParam) {
        win32.hasTaken = false;
        TranslateMessage(&taken);
        return DispatchMessageA(&taken);
    }
    // A message that did not come from the queue goes straight to the window.
    if (!win32.window) return 0;
    return SendMessageA(win32.window, message.type, message.wParam, static_cast<LPARAM>(message.lParam));
}

intptr_t defaultWindowProc(const Message& message) {
    const WindowMessage& current = win32.current;
    if (current.active && current.type == message.type) {
        return DefWindowProcA(current.window, current.type, current.wParam, current.lParam);
    }
    return DefWindowProcA(win32.window, message.type, message.wParam, static_cast<LPARAM>(message.lParam));
}

void postQuitMessage(int exitCode) { PostQuitMessage(exitCode); }

void requestRepaint() {
    if (win32.window) InvalidateRect(win32.window, nullptr, TRUE);
}

void sleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

uint64_t cycleCounter() { return __rdtsc(); }

void messageBox(const char* text, bool isError) {
    // No caption: Windows shows its default title.
    MessageBoxA(win32.window, text, nullptr, MB_OK | (isError ? MB_ICONERROR : 0u));
}

FileDialogResult openFileDialog(char* path, size_t pathCapacity) {
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = openFileNameSize;
    dialog.hwndOwner = nullptr;
    dialog.lpstrFilter = objectFileFilter();
    dialog.nFilterIndex = 0;  // no custom filter, so the first pair shows first
    dialog.lpstrFile = win32.fileName;
    dialog.nMaxFile = sizeof win32.fileName;
    dialog.Flags = openFileFlags;
    if (!GetOpenFileNameA(&dialog)) {
        return CommDlgExtendedError() == 0 ? FileDialogResult::cancelled : FileDialogResult::unavailable;
    }
    const size_t length = std::strlen(win32.fileName);
    if (length >= pathCapacity) return FileDialogResult::unavailable;
    std::memcpy(path, win32.fileName, length + 1);
    return FileDialogResult::chosen;
}

void freeFileData(uint8_t* data) {
    if (data) HeapFree(GetProcessHeap(), 0, data);
}

void freeFileBuffer(uint8_t** data) {
    freeFileData(*data);
    *data = nullptr;
}

// The error of the last file operation that failed, for lastFileError.
DWORD lastFileErrorCode = NO_ERROR;

bool failWithLastError() {
    lastFileErrorCode = GetLastError();
    return false;
}

const char* lastFileError() {
    switch (lastFileErrorCode) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME: return "no such file";
        case ERROR_ACCESS_DENIED: return "permission denied (or a directory)";
        case ERROR_SHARING_VIOLATION: return "in use by another program";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return "no space left on the device";
        case ERROR_FILE_TOO_LARGE: return "too large (4 GiB or more)";
        case ERROR_NOT_ENOUGH_MEMORY: return "not enough memory";
        case ERROR_HANDLE_EOF: return "shorter than it was a moment before";
        default: return "cannot be read or written";
    }
}

bool readWholeFile(const char* path, uint8_t** data, uint32_t* size) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failWithLastError();
    DWORD high = 0;
    const DWORD length = GetFileSize(file, &high);
    // With the high word asked for, 0xFFFFFFFF is a failure only if an error
    // is set; a file of 4 GiB or more does not fit the 32-bit size.
    if ((length == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0) {
        lastFileErrorCode = high != 0 ? ERROR_FILE_TOO_LARGE : GetLastError();
        CloseHandle(file);
        return false;
    }
    HANDLE heap = GetProcessHeap();
    void* buffer = *data ? HeapReAlloc(heap, 0, *data, length) : HeapAlloc(heap, 0, length);
    if (!buffer) {
        lastFileErrorCode = ERROR_NOT_ENOUGH_MEMORY;
        freeFileBuffer(data);
        CloseHandle(file);
        return false;
    }
    *data = static_cast<uint8_t*>(buffer);
    DWORD read = 0;
    const BOOL ok = ReadFile(file, buffer, length, &read, nullptr);
    lastFileErrorCode = ok ? ERROR_HANDLE_EOF : GetLastError();
    CloseHandle(file);
    // A file that shrank after it was measured reads short; its tail would be
    // whatever the heap held.
    if (!ok || read != length) {
        freeFileBuffer(data);
        return false;
    }
    *size = length;
    return true;
}

bool writeWholeFile(const char* path, const void* data, size_t size) {
    if constexpr (sizeof(size_t) > sizeof(DWORD)) {
        if (size > MAXDWORD) {
            lastFileErrorCode = ERROR_FILE_TOO_LARGE;
            return false;
        }
    }
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failWithLastError();
    DWORD written = 0;
    const BOOL ok = WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
    lastFileErrorCode = ok ? ERROR_DISK_FULL : GetLastError();   // a short write: the disk is full
    const BOOL closed = CloseHandle(file);
    return ok && closed && written == size;
}

constexpr PlatformBackend backend = {
    "win32",        screenSize,      allocZeroed,       freeMemory,   createWindow,
    destroyWindow,  stretchBlit,     printText,         peekMessage,  getMessage,
    dispatchMessage, defaultWindowProc, postQuitMessage, requestRepaint, sleepMs,
    cycleCounter,   messageBox,      openFileDialog,    readWholeFile, writeWholeFile,
    freeFileData,   lastFileError,
};

bool hasHandle(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

void win32Configure(const Win32Config& config) {
    win32.config = config;
    win32.cursor = ScriptCursor{&win32.config.script, 0, 0};
}

const PlatformBackend* win32Backend() { return &backend; }

void win32AttachParentConsole() {
    const bool hasOutput = hasHandle(STD_OUTPUT_HANDLE);
    const bool hasError = hasHandle(STD_ERROR_HANDLE);
    if (hasOutput && hasError) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!hasOutput) std::freopen("CONOUT$", "w", stdout);
    if (!hasError) std::freopen("CONOUT$", "w", stderr);
}
