// Checks the Win32 back-end against a real window system (Windows, or wine
// under a virtual X server): the client size, what the copies and the text put
// on the screen, the message pump, the default handling, memory and files.
// Reads the window back with GetPixel. Prints one line per failure; the exit
// code is the number of failures.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/win32_backend.h"

namespace {

int failures = 0;

void expect(bool condition, const char* what, long got = 0, long wanted = 0) {
    if (condition) return;
    ++failures;
    std::printf("FAIL: %s (got %ld, wanted %ld)\n", what, got, wanted);
}

constexpr int clientWidth = 320;
constexpr int clientHeight = 200;

// What the window procedure saw, in order.
uint32_t seen[64];
int seenCount = 0;

intptr_t procedure(const Message& message) {
    if (seenCount < 64) seen[seenCount++] = message.type;
    if (message.type == MSG_KEYDOWN) return 0;
    if (message.type == MSG_DESTROY) {
        platform().postQuitMessage(0);
        return 0;
    }
    return platform().defaultWindowProc(message);
}

bool sawMessage(uint32_t type) {
    for (int i = 0; i < seenCount; ++i)
        if (seen[i] == type) return true;
    return false;
}

HWND findWindow() { return FindWindowA("mirova", "Kalvoria SSE2"); }

// The client pixel as 0xRRGGBB.
uint32_t clientPixel(int x, int y) {
    HDC dc = GetDC(findWindow());
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(findWindow(), dc);
    return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
}

void pumpPending() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

ImageHeader imageHeader(int32_t width, int32_t height) {
    return ImageHeader{40, width, height, 1, 32, 0, 0, 0, 0, 0, 0};
}

// A 16 x 12 image whose pixel at (x, y) from the top-left is 0x10yyxx, stored
// top row first or, for a bottom-up image, bottom row first.
std::vector<uint32_t> testImage(bool topDown) {
    std::vector<uint32_t> image(16 * 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            image[(topDown ? y : 11 - y) * 16 + x] = 0xFF100000u | (y * 8u) << 8 | x * 8u;
    return image;
}

uint32_t testPixel(int x, int y) { return 0x100000u | (y * 8u) << 8 | x * 8u; }

void checkWindow() {
    HWND window = findWindow();
    expect(window != nullptr, "a window of class mirova titled Kalvoria SSE2");
    RECT client;
    GetClientRect(window, &client);
    expect(client.right == clientWidth, "client width", client.right, clientWidth);
    expect(client.bottom == clientHeight, "client height", client.bottom, clientHeight);
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    expect((style & (WS_OVERLAPPEDWINDOW | WS_VISIBLE)) == (WS_OVERLAPPEDWINDOW | WS_VISIBLE), "window style",
           style, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    expect(sawMessage(WM_CREATE), "the shell's procedure sees WM_CREATE");
}

void checkCopies() {
    const PlatformBackend& p = platform();
    // Inner rectangles, unscaled, from both storage orders.
    for (bool topDown : {true, false}) {
        const std::vector<uint32_t> image = testImage(topDown);
        p.stretchBlit(image.data(), imageHeader(16, topDown ? -12 : 12), {3, 5, 7, 4}, {40, 60, 7, 4});
        GdiFlush();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 7; ++c) {
                const uint32_t got = clientPixel(40 + c, 60 + r);
                expect(got == testPixel(3 + c, 5 + r), topDown ? "top-down inner copy" : "bottom-up inner copy",
                       static_cast<long>(got), static_cast<long>(testPixel(3 + c, 5 + r)));
            }
    }
    // Doubled in both directions: every source pixel becomes a 2 x 2 block.
    const std::vector<uint32_t> image = testImage(true);
    p.stretchBlit(image.data(), imageHeader(16, -20), {0, 0, 16, 12}, {100, 60, 32, 24});
    GdiFlush();
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t got = clientPixel(100 + x, 60 + y);
            expect(got == testPixel(x / 2, y / 2), "doubled copy", static_cast<long>(got),
                   static_cast<long>(testPixel(x / 2, y / 2)));
        }
    // One black pixel behind a wide header, spread over a band.
    const uint32_t black = 0;
    p.stretchBlit(&black, imageHeader(clientWidth, -(clientHeight + 30)), {0, 0, 1, 1}, {0, 0, clientWidth, 30});
    GdiFlush();
    expect(clientPixel(0, 0) == 0 && clientPixel(clientWidth - 1, 29) == 0, "black band",
           static_cast<long>(clientPixel(clientWidth - 1, 29)), 0);
    // Clipped to the client area: a copy hanging over the right edge.
    p.stretchBlit(image.data(), imageHeader(16, -12), {0, 0, 16, 12}, {clientWidth - 8, 150, 16, 12});
    GdiFlush();
    expect(clientPixel(clientWidth - 1, 150) == testPixel(7, 0), "copy clipped at the right edge",
           static_cast<long>(clientPixel(clientWidth - 1, 150)), static_cast<long>(testPixel(7, 0)));
}

void checkText() {
    platform().printText(10, 10, "Nodes of object                     ", 36);
    GdiFlush();
    int blackPixels = 0, whitePixels = 0;
    for (int y = 10; y < 26; ++y)
        for (int x = 10; x < 200; ++x) {
            const uint32_t pixel = clientPixel(x, y);
            blackPixels += pixel == 0;
            whitePixels += pixel == 0xFFFFFF;
        }
    expect(blackPixels > 50, "black text", blackPixels, 50);
    expect(whitePixels > 1000, "on an opaque white box", whitePixels, 1000);
}

// A script posts one frame's message each time the shell looks for one.
void checkScriptAndScreen() {
    const PlatformBackend& p = platform();
    Win32Config config{640, 480, {}};
    std::string error;
    expect(parseInputScript("F1 wait:1 down:5,6", config.script, error), "the script parses");
    win32Configure(config);
    int width = 0, height = 0;
    p.screenSize(&width, &height);
    expect(width == 640 && height == 480, "the configured screen size", width, 640);
    pumpPending();
    Message message = {};
    expect(p.peekMessage() && p.getMessage(&message) == 1 && message.type == MSG_KEYDOWN &&
               message.wParam == vkeyF(1),
           "the first frame brings F1", static_cast<long>(message.wParam), vkeyF(1));
    p.dispatchMessage(message);
    expect(!p.peekMessage(), "then a frame of waiting");
    expect(p.peekMessage() && p.getMessage(&message) == 1 && message.type == MSG_LBUTTONDOWN &&
               message.lParam == packMousePosition(5, 6),
           "then the button at 5,6", static_cast<long>(message.lParam), packMousePosition(5, 6));
    p.dispatchMessage(message);
    expect(!p.peekMessage(), "then nothing");
    win32Configure(Win32Config{});
}

void checkMessages() {
    const PlatformBackend& p = platform();
    pumpPending();
    PostMessageA(findWindow(), WM_KEYDOWN, VK_SPACE, 0x00390001);
    expect(p.peekMessage(), "peek sees the posted key");
    expect(p.peekMessage(), "peek leaves it in the queue");
    Message message = {};
    expect(p.getMessage(&message) == 1, "getMessage of a key returns 1");
    expect(message.type == MSG_KEYDOWN && message.wParam == VKEY_SPACE && message.lParam == 0x00390001,
           "the key as taken", static_cast<long>(message.wParam), VKEY_SPACE);
    seenCount = 0;
    p.dispatchMessage(message);
    expect(seenCount >= 1 && seen[0] == MSG_KEYDOWN, "dispatch reaches the procedure", seenCount, 1);

    // DefWindowProcA of the real WM_CLOSE destroys the window; WM_DESTROY
    // arrives inside it and quits.
    seenCount = 0;
    PostMessageA(findWindow(), WM_CLOSE, 0, 0);
    // The WM_CHAR that TranslateMessage made of the key comes first.
    for (int i = 0; i < 10 && message.type != MSG_CLOSE; ++i) p.getMessage(&message);
    expect(message.type == MSG_CLOSE, "WM_CLOSE taken",
           static_cast<long>(message.type), MSG_CLOSE);
    p.dispatchMessage(message);
    expect(findWindow() == nullptr, "default handling of WM_CLOSE destroyed the window");
    expect(sawMessage(MSG_DESTROY), "WM_DESTROY reached the procedure");
    for (int i = 0; i < 100 && message.type != MSG_QUIT; ++i) {
        if (p.getMessage(&message) == 0) break;
        p.dispatchMessage(message);
    }
    expect(message.type == MSG_QUIT && message.wParam == 0, "quit with exit code 0",
           static_cast<long>(message.wParam), 0);
    p.postQuitMessage(7);
    expect(p.getMessage(&message) == 0 && message.wParam == 7, "getMessage of WM_QUIT returns 0 with the code",
           static_cast<long>(message.wParam), 7);
}

void checkMemoryAndFiles() {
    const PlatformBackend& p = platform();
    auto* memory = static_cast<uint8_t*>(p.allocZeroed(1 << 20));
    expect(memory != nullptr, "allocZeroed");
    bool zero = true;
    for (int i = 0; memory && i < (1 << 20); ++i) zero = zero && memory[i] == 0;
    expect(zero, "zero-filled");
    p.freeMemory(memory);

    char directory[MAX_PATH], path[MAX_PATH];
    GetTempPathA(MAX_PATH, directory);
    GetTempFileNameA(directory, "kal", 0, path);
    const char longer[] = "MM and then some more bytes";
    expect(p.writeWholeFile(path, longer, sizeof longer), "writeWholeFile");
    uint8_t* data = nullptr;
    uint32_t size = 0;
    expect(p.readWholeFile(path, &data, &size) && size == sizeof longer &&
               std::memcmp(data, longer, size) == 0,
           "readWholeFile, first buffer", static_cast<long>(size), sizeof longer);
    const char shorter[] = "abc";
    expect(p.writeWholeFile(path, shorter, 3), "writeWholeFile replaces the file");
    expect(p.readWholeFile(path, &data, &size) && size == 3 && std::memcmp(data, "abc", 3) == 0,
           "readWholeFile, buffer shrunk", static_cast<long>(size), 3);
    expect(HeapSize(GetProcessHeap(), 0, data) == 3, "buffer of exactly the file's size",
           static_cast<long>(HeapSize(GetProcessHeap(), 0, data)), 3);
    expect(p.writeWholeFile(path, "", 0) && p.readWholeFile(path, &data, &size) && size == 0, "empty file",
           static_cast<long>(size), 0);
    uint8_t* kept = data;
    expect(!p.readWholeFile("no such directory\\no such file", &data, &size) && data == kept,
           "a file that cannot be opened leaves the buffer");
    HeapFree(GetProcessHeap(), 0, data);
    DeleteFileA(path);
    expect(!p.writeWholeFile("no such directory\\object.asc", "x", 1), "writeWholeFile into no directory");
}

}  // namespace

int main() {
    platformUse(win32Backend());
    int width = 0, height = 0;
    platform().screenSize(&width, &height);
    expect(width > 0 && height > 0, "screen size", width, height);
    expect(platform().cycleCounter() != platform().cycleCounter(), "the cycle counter moves");

    expect(platform().createWindow(clientWidth, clientHeight, "Kalvoria SSE2", procedure), "createWindow");
    pumpPending();
    checkWindow();
    checkCopies();
    checkText();
    checkScriptAndScreen();
    checkMessages();
    checkMemoryAndFiles();
    std::printf("%s: %d failure(s)\n", failures ? "FAILED" : "passed", failures);
    return failures;
}
