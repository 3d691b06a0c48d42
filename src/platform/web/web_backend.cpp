// The browser back-end (emscripten), behind platform/page.h: the page's
// canvas (id "screen") is the client area, composited in memory as in the
// headless back-end and put on the canvas once per frame as ImageData; the
// mode name is printed on it with the page's sans-serif font ('DejaVu Sans'
// where the browser has it), black on an opaque white box.
//
// Frames: the shell's sleep shows the frame and waits for the browser's next
// animation frame, so the loop draws once per animation frame and the page
// stays live. Input: key presses on the focused canvas become MSG_KEYDOWN with
// the Win32 virtual-key codes (key_codes.h; ALT held, ALT itself and F10:
// MSG_SYSKEYDOWN); the keys the program knows, F5 and F11 among them, are
// kept from the browser. The left button and mouse motion over the canvas
// become the mouse messages in canvas coordinates. Events wait in a fixed
// ring; one message is taken per frame. An input script plays one frame at a
// time, exactly as in the headless back-end, ahead of the user's events; with
// framesAfterScript the run ends that many frames after the script.
//
// Files: readWholeFile reads the page's in-memory file system (the sample
// object, and the files the user gives); writeWholeFile hands the bytes to the
// browser as a download named after the path's last part. Message boxes show
// their text in the page (element id "message").
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/client_image.h"
#include "platform/message_queue.h"
#include "platform/page.h"
#include "platform/web/key_codes.h"

namespace {

constexpr const char* canvasTarget = "#screen";
// Key repeats and mouse moves wait here; one is taken per frame. A full ring
// drops the newest event, as a full Win32 queue does.
constexpr uint32_t eventCapacity = 4096;
constexpr int maxTexts = 8;
constexpr int maxTextLength = 255;

struct PrintedText {
    int x, y, length;
    char text[maxTextLength + 1];
};

struct WebState {
    PageRunConfig config;
    InputScript script;
    ClientImage client;
    uint8_t* canvasBytes;   // the client image as ImageData: R, G, B, A = 255
    MessageQueue queue;
    ScriptCursor cursor;
    uint32_t framesSinceScript;
    uint32_t framesShown;
    bool fileChosen;
    bool restartAsked;
    Message events[eventCapacity];
    uint32_t eventHead, eventCount;
    PrintedText texts[maxTexts];
    int textCount;
};

WebState web = {};

// ---- the page ----

// Waits for the next animation frame: the one place where the program gives
// the browser its turn.
EM_ASYNC_JS(void, web_next_animation_frame, (), { await new Promise((resolve) => requestAnimationFrame(resolve)); });

EM_JS(void, web_canvas_size, (int width, int height), {
    const canvas = document.getElementById("screen");
    canvas.width = width;
    canvas.height = height;
});

EM_JS(void, web_put_picture, (const uint8_t* bytes, int width, int height), {
    const canvas = document.getElementById("screen");
    const context = canvas.getContext("2d");
    if (!Module.kalvoriaImage || Module.kalvoriaImage.width !== width || Module.kalvoriaImage.height !== height)
        Module.kalvoriaImage = context.createImageData(width, height);
    Module.kalvoriaImage.data.set(HEAPU8.subarray(bytes, bytes + width * height * 4));
    context.putImageData(Module.kalvoriaImage, 0, 0);
    Module.kalvoriaFramesShown = (Module.kalvoriaFramesShown || 0) + 1;
});

// Black text on an opaque white box as tall as the font's line, its top-left
// corner at (x, y).
EM_JS(void, web_print_text, (int x, int y, const char* text), {
    const canvas = document.getElementById("screen");
    const context = canvas.getContext("2d");
    const string = UTF8ToString(text);
    context.font = "13px 'DejaVu Sans', sans-serif";
    context.textBaseline = "top";
    const width = Math.ceil(context.measureText(string).width);
    context.fillStyle = "#ffffff";
    context.fillRect(x, y, width, 16);
    context.fillStyle = "#000000";
    context.fillText(string, x, y + 1);
    canvas.dataset.band = string;
});

EM_JS(void, web_show_message, (const char* text, bool isError), {
    const element = document.getElementById("message");
    element.textContent = UTF8ToString(text);
    element.className = isError ? "error" : "notice";
});

EM_JS(void, web_show_status, (const char* text), { document.getElementById("status").textContent = UTF8ToString(text); });

EM_JS(void, web_begin_run, (), {
    delete document.body.dataset.done;
    document.body.dataset.runs = String(Number(document.body.dataset.runs || 0) + 1);
});

EM_JS(void, web_set_done, (), { document.body.dataset.done = "1"; });

EM_JS(void, web_set_bench, (const char* json), { document.body.dataset.bench = UTF8ToString(json); });

// The path page.js wrote the user's last file to, as malloc'd text.
EM_JS(char*, web_chosen_path, (), { return allocateUTF8(Module.kalvoriaChosenPath || ""); });

EM_JS(void, web_download, (const char* name, const void* data, size_t size), {
    const bytes = HEAPU8.slice(data, data + size);
    const url = URL.createObjectURL(new Blob([bytes], {type: "application/octet-stream"}));
    const link = document.createElement("a");
    link.href = url;
    link.download = UTF8ToString(name);
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
});

EM_JS(int, web_page_width, (), { return document.documentElement.clientWidth; });
EM_JS(int, web_page_height, (), {
    const bar = document.getElementById("bar");
    return window.innerHeight - (bar ? bar.offsetHeight : 0) - 4;
});

// ---- events ----

void pushEvent(const Message& message) {
    if (web.eventCount == eventCapacity) return;
    web.events[(web.eventHead + web.eventCount) % eventCapacity] = message;
    ++web.eventCount;
}

bool popEvent(Message* message) {
    if (web.eventCount == 0) return false;
    *message = web.events[web.eventHead];
    web.eventHead = (web.eventHead + 1) % eventCapacity;
    --web.eventCount;
    return true;
}

// True keeps the key from the browser (F5 would reload the page, F11 go full
// screen, TAB move the focus, SPACE scroll).
EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* event, void*) {
    web.restartAsked = true;
    // The browser's own shortcuts (Ctrl+R, Cmd+W, ...) stay the browser's.
    if (event->ctrlKey || event->metaKey) return EM_FALSE;
    const uint32_t vkey = virtualKeyFromCode(event->code);
    if (vkey == 0) return EM_FALSE;
    const bool system = event->altKey || vkey == VKEY_MENU || vkey == VKEY_F10;
    pushEvent({system ? MSG_SYSKEYDOWN : MSG_KEYDOWN, vkey, 0});
    return EM_TRUE;
}

uint32_t mousePosition(const EmscriptenMouseEvent* event) {
    return packMousePosition(static_cast<int>(event->targetX), static_cast<int>(event->targetY));
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* event, void*) {
    switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
    case EMSCRIPTEN_EVENT_MOUSEUP:
        if (event->button != 0) return EM_FALSE;
        if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
            web.restartAsked = true;
            pushEvent({MSG_LBUTTONDOWN, MOUSE_LBUTTON, mousePosition(event)});
        } else {
            pushEvent({MSG_LBUTTONUP, 0, mousePosition(event)});
        }
        return EM_FALSE;   // the canvas still takes the focus
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
        pushEvent({MSG_MOUSEMOVE, (event->buttons & 1) ? MOUSE_LBUTTON : 0, mousePosition(event)});
        return EM_FALSE;
    default:
        return EM_FALSE;
    }
}

void listen() {
    static bool listening = false;
    if (listening) return;
    listening = true;
    emscripten_set_keydown_callback(canvasTarget, nullptr, EM_TRUE, onKeyDown);
    emscripten_set_mousedown_callback(canvasTarget, nullptr, EM_TRUE, onMouse);
    emscripten_set_mouseup_callback(canvasTarget, nullptr, EM_TRUE, onMouse);
    emscripten_set_mousemove_callback(canvasTarget, nullptr, EM_TRUE, onMouse);
}

// ---- presentation ----

// The client image (0x00RRGGBB words) as ImageData bytes, then the texts of
// this frame on top.
void present() {
    if (!web.client.pixels) return;
    const size_t count = size_t(web.client.width) * size_t(web.client.height);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = web.client.pixels[i];
        uint8_t* out = web.canvasBytes + 4 * i;
        out[0] = uint8_t(p >> 16);
        out[1] = uint8_t(p >> 8);
        out[2] = uint8_t(p);
        out[3] = 255;
    }
    web_put_picture(web.canvasBytes, web.client.width, web.client.height);
    for (int i = 0; i < web.textCount; ++i) web_print_text(web.texts[i].x, web.texts[i].y, web.texts[i].text);
    web.textCount = 0;
}

// ---- the back-end's operations ----

void screenSize(int* width, int* height) {
    *width = web.config.screenWidth;
    *height = web.config.screenHeight;
}

void* allocZeroed(size_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }

void freeMemory(void* memory) { std::free(memory); }

void releaseClient() {
    clientImageRelease(web.client);
    std::free(web.canvasBytes);
    web.canvasBytes = nullptr;
}

bool createWindow(int clientWidth, int clientHeight, const char*, WindowProcedure procedure) {
    if (web.queue.windowOpen) return false;
    releaseClient();
    if (!clientImageCreate(web.client, clientWidth, clientHeight)) return false;
    web.canvasBytes = static_cast<uint8_t*>(std::malloc(size_t(clientWidth) * size_t(clientHeight) * 4));
    if (!web.canvasBytes) {
        releaseClient();
        return false;
    }
    web_canvas_size(clientWidth, clientHeight);
    listen();
    web.queue.procedure = procedure;
    web.queue.windowOpen = true;
    return true;
}

// The canvas keeps the last picture, shown when the shell last slept.
void destroyWindow() { queueCloseWindow(web.queue); }

void stretchBlit(const uint32_t* pixels, const ImageHeader& header, ClientRect from, ClientRect to) {
    if (web.queue.windowOpen) clientImageStretchBlit(web.client, pixels, header, from, to);
}

void printText(int x, int y, const char* text, int length) {
    if (!web.queue.windowOpen || length <= 0 || web.textCount == maxTexts) return;
    PrintedText& t = web.texts[web.textCount++];
    t.x = x;
    t.y = y;
    t.length = length < maxTextLength ? length : maxTextLength;
    for (int i = 0; i < t.length; ++i) {
        const char c = text[i];
        t.text[i] = (c >= 32 && c <= 126) ? c : '?';
    }
    t.text[t.length] = '\0';
}

// One frame of input, as the headless back-end plays it: a scripted message
// when one is due, else the oldest of the user's events; a file the user gave
// closes the window first.
void playFrame() {
    if (web.fileChosen && web.queue.windowOpen) {
        web.queue.waiting = {MSG_CLOSE, 0, 0};
        web.queue.hasWaiting = true;
        return;
    }
    Message message;
    switch (advanceScript(web.cursor, &message)) {
    case ScriptFrame::message:
        web.queue.waiting = message;
        web.queue.hasWaiting = true;
        return;
    case ScriptFrame::wait:
        break;
    case ScriptFrame::ended:
        if (web.config.framesAfterScript > 0 && ++web.framesSinceScript >= web.config.framesAfterScript) {
            queuePostQuit(web.queue, 0);
            return;
        }
        break;
    }
    if (popEvent(&message)) {
        web.queue.waiting = message;
        web.queue.hasWaiting = true;
    }
}

}  // namespace

// Named outside the anonymous namespace: the build lists them (with
// pageWaitForRestart) as the functions that wait for the browser.
bool webPeekMessage() {
    if (!queueHasMessage(web.queue)) playFrame();
    return queueHasMessage(web.queue);
}

int webGetMessage(Message* message) {
    while (!queueHasMessage(web.queue)) {
        playFrame();
        if (!queueHasMessage(web.queue)) web_next_animation_frame();
    }
    return queueTake(web.queue, message);
}

// The frame is complete when the shell sleeps: show it and let the browser
// draw it; the loop goes on at the next animation frame.
void webSleep(uint32_t) {
    present();
    ++web.framesShown;
    web_next_animation_frame();
}

bool pageWaitForRestart() {
    web.restartAsked = false;
    while (!web.restartAsked && !web.fileChosen) web_next_animation_frame();
    return web.fileChosen;
}

namespace {

intptr_t dispatchMessage(const Message& message) { return queueDispatch(web.queue, message); }

intptr_t defaultWindowProc(const Message& message) { return queueDefaultProcedure(message, destroyWindow); }

void postQuitMessage(int exitCode) { queuePostQuit(web.queue, exitCode); }

void requestRepaint() {
    if (web.queue.windowOpen) clientImageFill(web.client, windowBackgroundColour);
}

void messageBox(const char* text, bool isError) { web_show_message(text, isError); }

FileDialogResult openFileDialog(char* path, size_t pathCapacity) {
    if (path && pathCapacity) path[0] = '\0';
    return FileDialogResult::unavailable;
}

bool downloadFile(const char* path, const void* data, size_t size) {
    const char* name = std::strrchr(path, '/');
    web_download(name ? name + 1 : path, data, size);
    return true;
}

uint64_t seededCycleCounter() { return static_cast<uint16_t>(web.config.seed); }

PlatformBackend webBackend = {
    "web",            screenSize,        allocZeroed,     freeMemory,         createWindow,
    destroyWindow,    stretchBlit,       printText,       webPeekMessage,     webGetMessage,
    dispatchMessage,  defaultWindowProc, postQuitMessage, requestRepaint,     webSleep,
    hostCycleCounter, messageBox,        openFileDialog,  stdioReadWholeFile, downloadFile,
    stdioFreeFileData, stdioLastFileError,
};

// The frame buffer rows of pageKeepFrame, for the page.
std::vector<uint32_t> keptFrame;

}  // namespace

void pageStartRun(const PageRunConfig& config) {
    web.config = config;
    web.script = config.script ? *config.script : InputScript{};
    web.queue = {};
    web.cursor = {&web.script, 0, 0};
    web.framesSinceScript = 0;
    web.framesShown = 0;
    web.fileChosen = false;
    web.eventHead = web.eventCount = 0;
    web.textCount = 0;
    webBackend.cycleCounter = config.seed >= 0 ? seededCycleCounter : hostCycleCounter;
    platformUse(&webBackend);
    web_begin_run();
}

PageRunResult pageRunResult() { return {web.framesShown, web.fileChosen}; }

bool pageChosenFile(char* path, size_t capacity) {
    char* chosen = web_chosen_path();
    const size_t n = std::strlen(chosen);
    const bool fits = n < capacity;
    if (fits) std::memcpy(path, chosen, n + 1);
    std::free(chosen);
    return fits;
}

void pageClientSize(int* width, int* height) {
    *width = web_page_width();
    *height = web_page_height();
}

void pageShowStatus(const char* text) { web_show_status(text); }
void pageShowError(const char* text) { web_show_message(text, true); }
void pageMarkDone() { web_set_done(); }
void pageSetBench(const char* json) { web_set_bench(json); }

void pageKeepFrame(const uint32_t* words, size_t count) { keptFrame.assign(words, words + count); }

// For the page: the kept frame as the bytes of --dump-frame (WebAssembly's
// memory is little-endian), and its size.
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* kalvoria_frame_dump() { return keptFrame.data(); }
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t kalvoria_frame_dump_size() { return uint32_t(keptFrame.size() * 4); }

// The page has written the user's file into its file system: the running
// program closes at its next frame (or the waiting one starts again).
extern "C" EMSCRIPTEN_KEEPALIVE void kalvoria_file_chosen() { web.fileChosen = true; }
