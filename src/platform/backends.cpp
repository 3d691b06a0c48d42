#include "platform/backends.h"

#include <cstdlib>

#include "platform/headless/headless.h"
#if KALVORIA_HAVE_SDL
#include "platform/sdl/sdl_backend.h"
#endif
#if KALVORIA_HAVE_WIN32
#include "platform/win32/win32_backend.h"
#endif

namespace {

PlatformBackend chosen;
bool sdlStarted = false;

uint16_t fixedSeed = 0;
uint64_t seededCycleCounter() { return fixedSeed; }

}  // namespace

BackendStart startBackend(const BackendRequest& r) {
    const InputScript script = r.script ? *r.script : InputScript{};
    if (r.headless) {
        HeadlessConfig config = headlessDefaultConfig();
        if (r.screenWidth) {
            config.screenWidth = r.screenWidth;
            config.screenHeight = r.screenHeight;
        }
        config.script = script;
        config.framesAfterScript = r.framesAfterScript;
        headlessConfigure(config);
        chosen = headlessBackend;
    } else {
#if KALVORIA_HAVE_WIN32
        win32Configure(Win32Config{r.screenWidth, r.screenHeight, script});
        chosen = *win32Backend();
#elif KALVORIA_HAVE_SDL
        SdlConfig config{r.screenWidth, r.screenHeight, script, nullptr, true};
        // Without a display server SDL may still take over the console; a
        // user who wants that names the driver in SDL_VIDEODRIVER.
        const bool haveDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("SDL_VIDEODRIVER");
        if (const char* why = haveDisplay ? sdlStart(config) : "no display found") return {BackendOutcome::noWindow, why};
        sdlStarted = true;
        chosen = sdlBackend;
#else
        return {BackendOutcome::noWindowBackend, nullptr};
#endif
    }
    if (r.seed >= 0) {
        fixedSeed = static_cast<uint16_t>(r.seed);
        chosen.cycleCounter = seededCycleCounter;
    }
    platformUse(&chosen);
    return {BackendOutcome::started, nullptr};
}

void stopBackend() {
#if KALVORIA_HAVE_SDL
    if (sdlStarted) sdlShutdown();
#endif
    sdlStarted = false;
}

const ClientImage& headlessClientImage() { return headless.client; }

void useHeadlessBackend() { platformUse(&headlessBackend); }

void attachParentConsole() {
#if KALVORIA_HAVE_WIN32
    win32AttachParentConsole();
#endif
}
