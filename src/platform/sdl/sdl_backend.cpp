#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if KALVORIA_HAVE_GTK
#include <gtk/gtk.h>
#endif

#include "platform/band_text.h"
#include "platform/client_image.h"
#include "platform/message_queue.h"
#include "platform/png_writer.h"

namespace {

struct SdlState {
    SdlConfig config;
    bool started;
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    ClientImage client;
    bool dirty;   // the client image changed since it was last shown
    MessageQueue queue;
    ScriptCursor cursor;
};

SdlState sdl = {};

// ---- keys ----

struct KeyPair {
    SDL_Keycode sdl;
    uint32_t vkey;
};

// The first pair of a virtual-key code is the one scripts send.
constexpr KeyPair keyPairs[] = {
    {SDLK_SPACE, VKEY_SPACE},       {SDLK_TAB, VKEY_TAB},           {SDLK_RETURN, VKEY_RETURN},
    {SDLK_KP_ENTER, VKEY_RETURN},   {SDLK_ESCAPE, VKEY_ESCAPE},     {SDLK_BACKSPACE, VKEY_BACK},
    {SDLK_INSERT, VKEY_INSERT},     {SDLK_DELETE, VKEY_DELETE},     {SDLK_HOME, VKEY_HOME},
    {SDLK_END, VKEY_END},           {SDLK_PAGEUP, VKEY_PRIOR},      {SDLK_PAGEDOWN, VKEY_NEXT},
    {SDLK_LEFT, VKEY_LEFT},         {SDLK_RIGHT, VKEY_RIGHT},       {SDLK_UP, VKEY_UP},
    {SDLK_DOWN, VKEY_DOWN},         {SDLK_KP_PLUS, VKEY_ADD},       {SDLK_KP_MINUS, VKEY_SUBTRACT},
    {SDLK_LSHIFT, VKEY_SHIFT},      {SDLK_RSHIFT, VKEY_SHIFT},      {SDLK_LCTRL, VKEY_CONTROL},
    {SDLK_RCTRL, VKEY_CONTROL},     {SDLK_LALT, VKEY_MENU},         {SDLK_RALT, VKEY_MENU},
    {SDLK_KP_MULTIPLY, 0x6A},       {SDLK_KP_DIVIDE, 0x6F},         {SDLK_KP_PERIOD, 0x6E},
    {SDLK_EQUALS, 0xBB},            {SDLK_COMMA, 0xBC},             {SDLK_MINUS, 0xBD},
    {SDLK_PERIOD, 0xBE},
};

uint32_t vkeyFromSdl(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + static_cast<uint32_t>(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + static_cast<uint32_t>(key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VKEY_F1 + static_cast<uint32_t>(key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + static_cast<uint32_t>(key - SDLK_KP_1);
    if (key == SDLK_KP_0) return 0x60;
    for (const KeyPair& pair : keyPairs)
        if (pair.sdl == key) return pair.vkey;
    return 0;
}

SDL_Keycode sdlFromVkey(uint32_t vkey) {
    if (vkey >= 'A' && vkey <= 'Z') return SDLK_a + static_cast<SDL_Keycode>(vkey - 'A');
    if (vkey >= '0' && vkey <= '9') return SDLK_0 + static_cast<SDL_Keycode>(vkey - '0');
    if (vkey >= VKEY_F1 && vkey <= VKEY_F12) return SDLK_F1 + static_cast<SDL_Keycode>(vkey - VKEY_F1);
    for (const KeyPair& pair : keyPairs)
        if (pair.vkey == vkey) return pair.sdl;
    return SDLK_UNKNOWN;
}

// ---- events to messages ----

bool translateEvent(const SDL_Event& event, Message* message) {
    switch (event.type) {
    case SDL_KEYDOWN: {
        const uint32_t vkey = vkeyFromSdl(event.key.keysym.sym);
        if (vkey == 0) return false;
        const bool system = (event.key.keysym.mod & KMOD_ALT) || vkey == VKEY_MENU || vkey == VKEY_F10;
        *message = {system ? MSG_SYSKEYDOWN : MSG_KEYDOWN, vkey, 0};
        return true;
    }
    case SDL_MOUSEMOTION:
        *message = {MSG_MOUSEMOVE, (event.motion.state & SDL_BUTTON_LMASK) ? MOUSE_LBUTTON : 0,
                    packMousePosition(event.motion.x, event.motion.y)};
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT) return false;
        // Released with the pointer outside the window (SDL then names no
        // window): the window never hears of it, so a drag goes on until the
        // next release inside.
        if (event.type == SDL_MOUSEBUTTONUP && sdl.window && event.button.windowID != SDL_GetWindowID(sdl.window))
            return false;
        *message = {event.type == SDL_MOUSEBUTTONDOWN ? MSG_LBUTTONDOWN : MSG_LBUTTONUP,
                    event.type == SDL_MOUSEBUTTONDOWN ? MOUSE_LBUTTON : 0,
                    packMousePosition(event.button.x, event.button.y)};
        return true;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) sdl.dirty = true;
        if (event.window.event != SDL_WINDOWEVENT_CLOSE) return false;
        *message = {MSG_CLOSE, 0, 0};
        return true;
    case SDL_QUIT:
        if (!sdl.queue.windowOpen) return false;
        *message = {MSG_CLOSE, 0, 0};
        return true;
    default:
        return false;
    }
}

// A scripted message as the SDL event the user's action would give.
void pushScriptedEvent(const Message& message) {
    SDL_Event event = {};
    const Uint32 windowId = sdl.window ? SDL_GetWindowID(sdl.window) : 0;
    const int x = static_cast<int16_t>(message.lParam & 0xFFFF);
    const int y = static_cast<int16_t>(message.lParam >> 16);
    switch (message.type) {
    case MSG_KEYDOWN:
        event.type = SDL_KEYDOWN;
        event.key.windowID = windowId;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = sdlFromVkey(message.wParam);
        event.key.keysym.scancode = SDL_GetScancodeFromKey(event.key.keysym.sym);
        break;
    case MSG_MOUSEMOVE:
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = windowId;
        event.motion.state = (message.wParam & MOUSE_LBUTTON) ? SDL_BUTTON_LMASK : 0;
        event.motion.x = x;
        event.motion.y = y;
        break;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONUP:
        event.type = message.type == MSG_LBUTTONDOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = windowId;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = message.type == MSG_LBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
        break;
    case MSG_CLOSE:
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = windowId;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        break;
    default:
        return;
    }
    SDL_PushEvent(&event);
}

// Takes SDL events until one gives a message; false when none is waiting.
bool pollOneMessage() {
    SDL_Event event;
    Message message;
    while (SDL_PollEvent(&event))
        if (translateEvent(event, &message)) {
            sdl.queue.waiting = message;
            sdl.queue.hasWaiting = true;
            return true;
        }
    return false;
}

// ---- presentation ----

// Pixel for pixel into the window's top-left corner: should a window manager
// make the window smaller than asked, the picture is cut, never rescaled.
void drawClientImage() {
    const SDL_Rect whole = {0, 0, sdl.client.width, sdl.client.height};
    SDL_UpdateTexture(sdl.texture, nullptr, sdl.client.pixels, sdl.client.width * 4);
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &whole);
}

void present() {
    if (!sdl.window || !sdl.dirty) return;
    drawClientImage();
    SDL_RenderPresent(sdl.renderer);
    sdl.dirty = false;
}

// The renderer's output, read back after the client image has been drawn
// once more: the window's real size and pixels.
void captureWindow(const char* path) {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(sdl.renderer, &width, &height) != 0 || width <= 0 || height <= 0) return;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    drawClientImage();
    if (SDL_RenderReadPixels(sdl.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) != 0 ||
        !writePngRgb(path, pixels.data(), width, height, static_cast<size_t>(width)))
        std::fprintf(stderr, "cannot capture the window to %s\n", path);
}

// ---- the back-end's operations ----

void screenSize(int* width, int* height) {
    *width = *height = 0;
    if (sdl.config.screenWidth > 0 && sdl.config.screenHeight > 0) {
        *width = sdl.config.screenWidth;
        *height = sdl.config.screenHeight;
        return;
    }
    SDL_DisplayMode mode;
    if (sdl.started && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    }
}

void* allocZeroed(size_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }

void freeMemory(void* memory) { std::free(memory); }

void releaseWindowResources() {
    if (sdl.texture) SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer) SDL_DestroyRenderer(sdl.renderer);
    if (sdl.window) SDL_DestroyWindow(sdl.window);
    sdl.texture = nullptr;
    sdl.renderer = nullptr;
    sdl.window = nullptr;
    clientImageRelease(sdl.client);
}

bool createWindow(int clientWidth, int clientHeight, const char* title, WindowProcedure procedure) {
    if (!sdl.started || sdl.window) return false;
    sdl.window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, clientWidth,
                                  clientHeight, SDL_WINDOW_SHOWN);
    if (sdl.window) {
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
        if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (sdl.renderer)
        sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                        clientWidth, clientHeight);
    if (!sdl.texture || !clientImageCreate(sdl.client, clientWidth, clientHeight)) {
        std::fprintf(stderr, "cannot create the window: %s\n", SDL_GetError());
        releaseWindowResources();
        return false;
    }
    SDL_StopTextInput();
    sdl.queue.procedure = procedure;
    sdl.queue.windowOpen = true;
    sdl.dirty = true;
    present();
    return true;
}

void destroyWindow() {
    if (!sdl.window) return;
    if (sdl.config.capturePath) captureWindow(sdl.config.capturePath);
    releaseWindowResources();
    queueCloseWindow(sdl.queue);
}

void stretchBlit(const uint32_t* pixels, const ImageHeader& header, ClientRect from, ClientRect to) {
    if (!sdl.window) return;
    clientImageStretchBlit(sdl.client, pixels, header, from, to);
    sdl.dirty = true;
}

void printText(int x, int y, const char* text, int length) {
    if (!sdl.window || length <= 0) return;
    sdl.dirty = true;
    bandTextPrint(sdl.client, x, y, text, length);
}

// Once per frame: show the frame, play one frame of the script, then look
// for one message.
bool peekMessage() {
    if (queueHasMessage(sdl.queue)) return true;
    present();
    Message scripted;
    if (advanceScript(sdl.cursor, &scripted) == ScriptFrame::message) pushScriptedEvent(scripted);
    pollOneMessage();
    return queueHasMessage(sdl.queue);
}

int getMessage(Message* message) {
    present();
    while (!queueHasMessage(sdl.queue) && !pollOneMessage()) {
        if (!SDL_WaitEvent(nullptr)) queuePostQuit(sdl.queue, 0);   // no more events can come
    }
    return queueTake(sdl.queue, message);
}

intptr_t dispatchMessage(const Message& message) { return queueDispatch(sdl.queue, message); }

intptr_t defaultWindowProc(const Message& message) { return queueDefaultProcedure(message, destroyWindow); }

void postQuitMessage(int exitCode) { queuePostQuit(sdl.queue, exitCode); }

void requestRepaint() {
    if (!sdl.window) return;
    clientImageFill(sdl.client, windowBackgroundColour);
    sdl.dirty = true;
}

void sleepMs(uint32_t milliseconds) { SDL_Delay(milliseconds); }

// Ctrl+C and SIGTERM end the program with exit code 0 in the frame loop (SDL
// makes them a quit event). A modal dialog or message box runs a loop of its
// own that never looks at SDL's queue, so while one is up they end the
// process at once, with the same code: every box and the dialog come before
// an ending or at start, with nothing yet to save.
struct ModalSignals {
    struct sigaction interrupt, terminate;
};

void endAtOnce(int) { _exit(0); }

ModalSignals endOnSignalsWhileModal() {
    std::fflush(nullptr);
    struct sigaction end = {};
    end.sa_handler = endAtOnce;
    sigemptyset(&end.sa_mask);
    ModalSignals kept;
    sigaction(SIGINT, &end, &kept.interrupt);
    sigaction(SIGTERM, &end, &kept.terminate);
    return kept;
}

void restoreSignals(const ModalSignals& kept) {
    sigaction(SIGINT, &kept.interrupt, nullptr);
    sigaction(SIGTERM, &kept.terminate, nullptr);
}

#if KALVORIA_HAVE_GTK
// GTK for the dialog and the message box; false where it cannot start (no display).
bool startGtk() {
    // GTK would switch the C library to the user's locale, and the readers
    // after the dialog would then parse "1,5" where the file says "1.5".
    gtk_disable_setlocale();
    // Without a settings daemon (a minimal system) GSettings warns about dconf
    // on every start; settings kept in memory do for one dialog.
    if (!std::getenv("GSETTINGS_BACKEND")) setenv("GSETTINGS_BACKEND", "memory", 1);
    return gtk_init_check(nullptr, nullptr);
}

void finishGtkWindow(GtkWidget* window) {
    gtk_widget_destroy(window);
    while (gtk_events_pending()) gtk_main_iteration();
}

// GTK's message dialog; SDL's own box needs the X server's core fonts, which
// a minimal system lacks (it then fails at once).
bool showGtkMessageBox(const char* text, bool isError) {
    if (!startGtk()) return false;
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, isError ? GTK_MESSAGE_ERROR : GTK_MESSAGE_OTHER,
                                            GTK_BUTTONS_OK, "%s", text);
    gtk_window_set_title(GTK_WINDOW(box), "Error");
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(box));
    finishGtkWindow(box);
    return true;
}
#else
bool showGtkMessageBox(const char*, bool) { return false; }
#endif

// Without a title, as a Win32 message box without one shows "Error".
void messageBox(const char* text, bool isError) {
    const Uint32 flags = isError ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    const ModalSignals signals = endOnSignalsWhileModal();
    if (!showGtkMessageBox(text, isError) && SDL_ShowSimpleMessageBox(flags, "Error", text, sdl.window) != 0)
        std::fprintf(stderr, "%s\n", text);
    restoreSignals(signals);
}

#if KALVORIA_HAVE_GTK
// Windows matches filter patterns without regard to case: "x.3DS" passes "*.3ds".
gboolean nameMatchesFilter(const GtkFileFilterInfo* info, gpointer patterns) {
    const char* name = info->display_name ? info->display_name : info->filename;
    return name && fileFilterMatches(static_cast<const char*>(patterns), name);
}

// The dialog at most 4/5 of each side of the monitor's work area, centred on
// it. GTK's own choice is the chooser's natural size (1096 x 822 on a
// 1366 x 768 screen, its buttons below the edge) or the size it saved last
// time, and it sizes the window again as the chooser asks; a maximum size in
// the window's geometry hints bounds every one of those.
void fitDialogToScreen(GtkWidget* dialog) {
    GdkDisplay* display = gtk_widget_get_display(dialog);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    GdkGeometry limits = {};
    limits.max_width = area.width * 4 / 5;
    limits.max_height = area.height * 4 / 5;
    gtk_window_set_geometry_hints(GTK_WINDOW(dialog), nullptr, &limits, GDK_HINT_MAX_SIZE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ALWAYS);
}

FileDialogResult openFileDialog(char* path, size_t pathCapacity) {
    if (!startGtk()) return FileDialogResult::unavailable;
    const ModalSignals signals = endOnSignalsWhileModal();
    GtkWidget* dialog = gtk_file_chooser_dialog_new("Open", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    const FileFilter* filters = nullptr;
    const uint32_t filterCount = openFileFilters(&filters);
    for (uint32_t i = 0; i < filterCount; ++i) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, filters[i].name);
        gtk_file_filter_add_custom(filter, GTK_FILE_FILTER_DISPLAY_NAME, nameMatchesFilter,
                                   const_cast<char*>(filters[i].patterns), nullptr);
        gtk_file_chooser_add_filter(chooser, filter);
        if (i == 0) gtk_file_chooser_set_filter(chooser, filter);
    }
    // Where the user is, not GTK's "Recent" view.
    if (gchar* here = g_get_current_dir()) {
        gtk_file_chooser_set_current_folder(chooser, here);
        g_free(here);
    }
    fitDialogToScreen(dialog);
    FileDialogResult result = FileDialogResult::cancelled;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // A path longer than the buffer is refused, as the Win32 dialog refuses it.
        if (char* chosen = gtk_file_chooser_get_filename(chooser)) {
            if (std::strlen(chosen) < pathCapacity) {
                std::memcpy(path, chosen, std::strlen(chosen) + 1);
                result = FileDialogResult::chosen;
            }
            g_free(chosen);
        }
    }
    finishGtkWindow(dialog);
    restoreSignals(signals);
    return result;
}
#else
FileDialogResult openFileDialog(char* path, size_t pathCapacity) {
    if (path && pathCapacity) path[0] = '\0';
    return FileDialogResult::unavailable;
}
#endif

}  // namespace

const PlatformBackend sdlBackend = {
    "sdl",            screenSize,        allocZeroed,     freeMemory,         createWindow,
    destroyWindow,    stretchBlit,       printText,       peekMessage,        getMessage,
    dispatchMessage,  defaultWindowProc, postQuitMessage, requestRepaint,     sleepMs,
    hostCycleCounter, messageBox,        openFileDialog,  stdioReadWholeFile, stdioWriteWholeFile,
    stdioFreeFileData, stdioLastFileError,
};

const char* sdlStart(const SdlConfig& config) {
    sdl.config = config;
    sdl.cursor = {&sdl.config.script, 0, 0};
    sdl.queue = {};
    // A click that activates the window also reaches it, as on Windows.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The window does not capture the mouse while a button is down, as on
    // Windows without SetCapture: moves outside it are not reported, and a
    // release outside it does not end a drag.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // Without it a poll that stopped at a message leaves SDL's sentinel in the
    // queue, and the next frame's first poll ends on it: a scripted event would
    // come a frame late. One message a frame cannot make a poll loop run on.
    SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return SDL_GetError();
    sdl.started = true;
    // Where no display server answers, SDL falls back to drivers that draw
    // nowhere (offscreen, dummy): the program would run on unseen, at full
    // speed, for ever. Only a driver that shows a window is taken; the
    // console's own (kmsdrm) only when the user names it.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (config.windowingDriverOnly && (!driver || !isWindowingVideoDriver(driver, SDL_getenv("SDL_VIDEODRIVER")))) {
        static char reason[96];
        std::snprintf(reason, sizeof reason, "no display server answers; SDL fell back to its '%s' driver",
                      driver ? driver : "?");
        sdlShutdown();
        return reason;
    }
    return nullptr;
}

bool isWindowingVideoDriver(const char* driver, const char* requested) {
    static const char* const windowing[] = {"x11", "wayland", "cocoa", "windows", "winrt", "haiku", "uikit", "android"};
    for (const char* name : windowing)
        if (SDL_strcasecmp(driver, name) == 0) return true;
    return SDL_strcasecmp(driver, "kmsdrm") == 0 && requested && SDL_strcasestr(requested, "kmsdrm");
}

void sdlShutdown() {
    destroyWindow();
    bandTextShutdown();
    if (sdl.started) SDL_Quit();
    sdl.started = false;
}
