// The shell's only door to the outside world.
//
// One window whose client area shows a 32-bit picture, a message queue that
// delivers the shell's messages to its window procedure, and the few services
// the program needs: sleep, a cycle counter, message boxes, the open-file
// dialog and whole-file read and write. Messages and virtual-key codes carry
// the values of the Win32 constants of the same name, so the Win32 back-end
// hands them through unchanged; the other back-ends translate to them.
//
// A back-end is a table of plain functions (PlatformBackend); main.cpp picks
// one with platformUse() before the shell starts. Every wrapper below calls
// the current back-end.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- messages ----
constexpr uint32_t MSG_DESTROY = 0x0002;
constexpr uint32_t MSG_CLOSE = 0x0010;
constexpr uint32_t MSG_QUIT = 0x0012;
constexpr uint32_t MSG_KEYDOWN = 0x0100;
constexpr uint32_t MSG_SYSKEYDOWN = 0x0104;
constexpr uint32_t MSG_MOUSEMOVE = 0x0200;
constexpr uint32_t MSG_LBUTTONDOWN = 0x0201;
constexpr uint32_t MSG_LBUTTONUP = 0x0202;

// ---- virtual-key codes ----
constexpr uint32_t VKEY_BACK = 0x08;
constexpr uint32_t VKEY_TAB = 0x09;
constexpr uint32_t VKEY_RETURN = 0x0D;
constexpr uint32_t VKEY_SHIFT = 0x10;
constexpr uint32_t VKEY_CONTROL = 0x11;
constexpr uint32_t VKEY_MENU = 0x12;       // ALT
constexpr uint32_t VKEY_ESCAPE = 0x1B;
constexpr uint32_t VKEY_SPACE = 0x20;
constexpr uint32_t VKEY_PRIOR = 0x21;      // page up
constexpr uint32_t VKEY_NEXT = 0x22;       // page down
constexpr uint32_t VKEY_END = 0x23;
constexpr uint32_t VKEY_HOME = 0x24;
constexpr uint32_t VKEY_LEFT = 0x25;
constexpr uint32_t VKEY_UP = 0x26;
constexpr uint32_t VKEY_RIGHT = 0x27;
constexpr uint32_t VKEY_DOWN = 0x28;
constexpr uint32_t VKEY_INSERT = 0x2D;
constexpr uint32_t VKEY_DELETE = 0x2E;
// Digits '0'..'9' and letters 'A'..'Z' are their ASCII codes.
constexpr uint32_t VKEY_ADD = 0x6B;        // numeric-pad plus
constexpr uint32_t VKEY_SUBTRACT = 0x6D;   // numeric-pad minus
constexpr uint32_t VKEY_F1 = 0x70;         // F1..F12 are 0x70..0x7B
constexpr uint32_t VKEY_F10 = 0x79;
constexpr uint32_t VKEY_F12 = 0x7B;
constexpr uint32_t vkeyF(int n) { return VKEY_F1 + static_cast<uint32_t>(n - 1); }

// wParam of the mouse messages: the left button is down.
constexpr uint32_t MOUSE_LBUTTON = 0x0001;

struct Message {
    uint32_t type;     // MSG_*
    uint32_t wParam;   // virtual-key code for MSG_KEYDOWN, exit code for MSG_QUIT
    uint32_t lParam;   // mouse position: x in the low 16 bits, y in the high 16 bits
};

constexpr uint32_t packMousePosition(int x, int y) {
    return (static_cast<uint32_t>(x) & 0xFFFFu) | ((static_cast<uint32_t>(y) & 0xFFFFu) << 16);
}

// The window procedure: handles one message; returns the message's result.
using WindowProcedure = intptr_t (*)(const Message& message);

// ---- images ----
// Same layout as a BITMAPINFOHEADER: a negative height means top row first.
struct ImageHeader {
    uint32_t size;            // 40
    int32_t width;
    int32_t height;
    uint16_t planes;          // 1
    uint16_t bitCount;        // 32
    uint32_t compression;     // 0: uncompressed
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};
static_assert(sizeof(ImageHeader) == 40);

struct ClientRect {
    int32_t x, y, width, height;
};

// ---- file dialog ----
enum class FileDialogResult { chosen, cancelled, unavailable };

// The open-file dialog's filters, in order, the first shown first: a name and
// its patterns, "*.3ds" or "*.obj;*.stl" ("*.*" for every file), matched
// without regard to case as Windows does. The shell sets them before it opens
// the dialog; until then they are the 3DS pair, the ASC pair and all files.
// The strings must live as long as the filters are in use; a count of 0
// brings back the first three.
struct FileFilter {
    const char* name;
    const char* patterns;
};
void setOpenFileFilters(const FileFilter* filters, uint32_t count);
uint32_t openFileFilters(const FileFilter** filters);
// Whether a file name passes one filter's patterns.
bool fileFilterMatches(const char* patterns, const char* name);
// The current filters as the Win32 dialog takes them: name and patterns of
// each, every string ended by a zero, the list by one more. A pair that does
// not fit is left out. Returns the bytes written, the last zero included.
size_t writeFilterPairs(char* text, size_t capacity);

struct PlatformBackend {
    const char* name;
    // Size of the screen in pixels.
    void (*screenSize)(int* width, int* height);
    // Zero-filled memory that lives until freeMemory; null when it cannot be had.
    void* (*allocZeroed)(size_t bytes);
    void (*freeMemory)(void* memory);
    // One visible window with this client size and title. False on failure.
    bool (*createWindow)(int clientWidth, int clientHeight, const char* title, WindowProcedure procedure);
    void (*destroyWindow)();
    // Copy source rectangle `from` of the image to the client rectangle `to`,
    // scaling (nearest neighbour) and clipping to the client area. Pixels are
    // 0xAARRGGBB, the top byte ignored.
    void (*stretchBlit)(const uint32_t* pixels, const ImageHeader& header, ClientRect from, ClientRect to);
    // Print `length` characters at a client position, black on an opaque white box.
    void (*printText)(int x, int y, const char* text, int length);
    // Message queue: peek without removing; take one (0 for MSG_QUIT, else 1);
    // deliver to the window procedure; the default handling of a message.
    bool (*peekMessage)();
    int (*getMessage)(Message* message);
    intptr_t (*dispatchMessage)(const Message& message);
    intptr_t (*defaultWindowProc)(const Message& message);
    void (*postQuitMessage)(int exitCode);
    void (*requestRepaint)();
    void (*sleepMs)(uint32_t milliseconds);
    // A fast-changing high-resolution counter (the processor's cycle counter).
    uint64_t (*cycleCounter)();
    // A modal message box with an OK button; `isError` shows the error icon.
    void (*messageBox)(const char* text, bool isError);
    // The open-file dialog with the object-file filters; the path goes to `path`.
    FileDialogResult (*openFileDialog)(char* path, size_t pathCapacity);
    // Whole-file access. readWholeFile: the file's bytes into *data (grown or
    // shrunk to exactly the file's size; freed and set to null when the read
    // fails), the size into *size; false when the file cannot be opened,
    // measured or read. writeWholeFile creates or replaces the file with
    // exactly these bytes; false on any failure.
    bool (*readWholeFile)(const char* path, uint8_t** data, uint32_t* size);
    bool (*writeWholeFile)(const char* path, const void* data, size_t size);
    // Frees a buffer that readWholeFile filled.
    void (*freeFileData)(uint8_t* data);
    // Why the last readWholeFile or writeWholeFile that failed did so, in a
    // few words ("no such file", "is a directory", "permission denied", ...).
    // May be null: fileErrorText() then says only that it failed.
    const char* (*lastFileError)();
};

void platformUse(const PlatformBackend* backend);
const PlatformBackend& platform();

// readWholeFile and writeWholeFile through the C library, for back-ends that
// have nothing better. The buffer is managed with malloc/realloc/free.
bool stdioReadWholeFile(const char* path, uint8_t** data, uint32_t* size);
bool stdioWriteWholeFile(const char* path, const void* data, size_t size);
void stdioFreeFileData(uint8_t* data);
const char* stdioLastFileError();

// The current back-end's lastFileError, or a plain "cannot be read or written".
const char* fileErrorText();

// The few words for a C library error number (errno) that the file
// operations report: "no such file", "is a directory", "permission denied",
// or the C library's own text.
const char* describeFileErrno(int error);

// The processor's time-stamp counter where there is one, else a nanosecond clock.
uint64_t hostCycleCounter();

// The processor cores this process may run on (its affinity), at least 1.
uint32_t usableCoreCount();
// Processor time the whole process has used so far, every thread, user and
// system, in seconds.
double processCpuSeconds();
