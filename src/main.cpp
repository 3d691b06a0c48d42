// Command line, choice of back-end, hand-over to the shell.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "maps/lights.h"
#include "maps/textures.h"
#include "mesh/object_reader.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/png_writer.h"
#include "pipeline/frame_workers.h"
#include "raster/screen.h"
#include "shell/bench_frames.h"
#include "shell/object_file.h"
#include "shell/shell.h"
#if KALVORIA_HAVE_SDL
#include "platform/sdl/sdl_backend.h"
#endif
#if KALVORIA_HAVE_WIN32
#include "platform/win32/win32_backend.h"
#endif

namespace {

const char* const usageText =
    "Usage: kalvoria [OPTIONS] [FILE]\n"
    "An interactive test bench for a software 3D renderer: one mesh turning, fourteen render modes.\n"
    "\n"
    "  FILE               object file (3DS or ASC) opened at start; without it the open-file dialog asks\n"
    "  --headless         no window: virtual screen, scripted input, PNG output\n"
    "  --screen WxH       screen size to use (default: the real screen; 1366x768 headless)\n"
    "  --input SCRIPT     events delivered to the window procedure, at most one per frame\n"
    "                     (@FILE reads the script from FILE)\n"
    "  --frames N         headless: frames to draw after the script is used up (default 1)\n"
    "  --seed N           every reading of the cycle counter gives N (0..65535): reproducible runs\n"
    "  --screenshot PNG   headless: the client area after the last frame, as a user sees it\n"
    "  --dump-frame FILE  frame buffer rows 0..viewHeight-1 after the last frame, raw little-endian\n"
    "                     32-bit words, top byte included\n"
    "  --save-maps DIR    after the last frame, write lightmap.png, envmap.png, texture.png, bumpmap.png\n"
    "  --info             print what FILE holds and exit\n"
    "  --bench            time the frame pipeline per render mode and object source, print a table\n"
    "                     (with --screen WxH, --frames N, --json PATH)\n"
    "  --stats            once a second: milliseconds per frame (wall and process CPU time), faces and\n"
    "                     pixels drawn, on standard output\n"
    "  --verify           draw every mode through the four-lane and the one-lane spans, and on 1\n"
    "                     thread against 2, 3 and the default, and report every pixel or depth\n"
    "                     word that differs (exit code 1 if any)\n"
    "  --threads N        draw each frame on N threads, 1 to 16 (default: the cores this process\n"
    "                     may use, at most 16); 1 draws on the program's one thread\n"
    "  --help, --version\n"
    "\n"
    "Keys: SPACE next render mode, TAB new lights, F1 trails, F2 next object source, F3/F4 (or\n"
    "numeric-pad +/-) zoom, F5 texture-coordinate kind, F6 bump source, F7 texture, F8 export\n"
    "object.asc and object.3ds, F9 next profile, F11 stop/start turning, F12 rotation axis, ESC quit.\n"
    "Script tokens: SPACE TAB ESCAPE F1..F12 ADD SUBTRACT, KEY*N, wait:N, down:X,Y move:X,Y up:X,Y, close.\n";

struct Options {
    bool headless = false;
    bool info = false;
    bool bench = false;
    bool stats = false;
    bool verify = false;
    int screenWidth = 0, screenHeight = 0;
    const char* scriptText = nullptr;
    std::string scriptFromFile;
    long frames = -1;
    long seed = -1;
    long threads = 0;   // 0: the default
    const char* screenshot = nullptr;
    const char* dumpFrame = nullptr;
    const char* saveMaps = nullptr;
    const char* json = nullptr;
    const char* file = nullptr;
};

[[noreturn]] void usageError(const std::string& message) {
    std::fprintf(stderr, "kalvoria: %s\nTry 'kalvoria --help'.\n", message.c_str());
    std::exit(2);
}

long parseNumber(const char* option, const char* text, long lo, long hi) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < lo || v > hi)
        usageError(std::string(option) + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                   ", not '" + text + "'");
    return v;
}

bool readTextFile(const char* path, std::string* text) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, n);
    std::fclose(f);
    return true;
}

Options parseCommandLine(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) usageError(std::string(name) + " needs a value");
            return argv[++i];
        };
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(usageText, stdout);
            std::exit(0);
        } else if (!std::strcmp(a, "--version")) {
            std::puts("kalvoria " KALVORIA_VERSION);
            std::exit(0);
        } else if (!std::strcmp(a, "--headless")) {
            o.headless = true;
        } else if (!std::strcmp(a, "--info")) {
            o.info = true;
        } else if (!std::strcmp(a, "--bench")) {
            o.bench = true;
        } else if (!std::strcmp(a, "--stats")) {
            o.stats = true;
        } else if (!std::strcmp(a, "--verify")) {
            o.verify = true;
        } else if (!std::strcmp(a, "--screen")) {
            const char* v = value(a);
            int w = 0, h = 0;
            char x = 0, extra = 0;
            if (std::sscanf(v, "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X'))
                usageError(std::string("--screen needs WIDTHxHEIGHT, not '") + v + "'");
            if (w < minScreenWidth || h < minScreenHeight || w > maxScreenWidth || h > maxScreenHeight)
                usageError("--screen must be from " + std::to_string(minScreenWidth) + "x" +
                           std::to_string(minScreenHeight) + " to " + std::to_string(maxScreenWidth) + "x" +
                           std::to_string(maxScreenHeight));
            o.screenWidth = w;
            o.screenHeight = h;
        } else if (!std::strcmp(a, "--input")) {
            const char* v = value(a);
            if (v[0] == '@') {
                if (!readTextFile(v + 1, &o.scriptFromFile))
                    usageError(std::string("cannot read the script file '") + (v + 1) + "'");
                o.scriptText = o.scriptFromFile.c_str();
            } else {
                o.scriptText = v;
            }
        } else if (!std::strcmp(a, "--frames")) {
            o.frames = parseNumber(a, value(a), 0, 100000000);
        } else if (!std::strcmp(a, "--threads")) {
            o.threads = parseNumber(a, value(a), 1, maxFrameThreads);
        } else if (!std::strcmp(a, "--seed")) {
            o.seed = parseNumber(a, value(a), 0, 65535);
        } else if (!std::strcmp(a, "--screenshot")) {
            o.screenshot = value(a);
        } else if (!std::strcmp(a, "--dump-frame")) {
            o.dumpFrame = value(a);
        } else if (!std::strcmp(a, "--save-maps")) {
            o.saveMaps = value(a);
        } else if (!std::strcmp(a, "--json")) {
            o.json = value(a);
        } else if (a[0] == '-' && a[1] != 0) {
            usageError(std::string("unknown option '") + a + "'");
        } else if (o.file) {
            usageError(std::string("only one FILE, but got '") + o.file + "' and '" + a + "'");
        } else {
            o.file = a;
        }
    }
    return o;
}

// --info: what the file holds, as read, before the unit box.
int printInfo(const char* path) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    MeshFault fault = MeshFault::unreadable;
    bool isAsc = false;
    if (stdioReadWholeFile(path, &data, &size) && size >= 2) {
        isAsc = objectDataIsAsc(data, size);
        fault = readObjectFile(data, size);
    }
    std::free(data);
    if (fault != MeshFault::none) {
        std::fprintf(stderr, "%s\n(%s: %s)\n", objectFileErrorText, path, describeMeshFault(fault));
        return 1;
    }
    MeshBounds b = measureMeshBounds();
    std::printf("format: %s\nvertices: %u\nfaces: %u\nbounds: %.9g %.9g %.9g %.9g %.9g %.9g\n", isAsc ? "ASC" : "3DS",
                meshStore.vertexCount, meshStore.faceCount, b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z);
    return 0;
}

struct AfterRun {
    const Options* options;
    bool failed;
};

bool writeFrameDump(const char* path) {
    const size_t words = size_t(screen.screenWidth) * screen.viewHeight;
    std::vector<uint8_t> bytes(words * 4);
    for (size_t i = 0; i < words; ++i) {
        uint32_t p = FrameBuffer[i];
        bytes[4 * i] = uint8_t(p);
        bytes[4 * i + 1] = uint8_t(p >> 8);
        bytes[4 * i + 2] = uint8_t(p >> 16);
        bytes[4 * i + 3] = uint8_t(p >> 24);
    }
    return stdioWriteWholeFile(path, bytes.data(), bytes.size());
}

bool saveMaps(const char* dir) {
    std::string d = dir;
    if (!d.empty() && d.back() != '/') d += '/';
    bool ok = writePngRgb((d + "lightmap.png").c_str(), LightMap, 512, 512, 512);
    ok = writePngRgb((d + "envmap.png").c_str(), EnvironmentMap, 512, 512, 512) && ok;
    ok = writePngRgb((d + "texture.png").c_str(), TextureMap, 512, 512, 512) && ok;
    ok = writePngGrey((d + "bumpmap.png").c_str(), BumpMap, 512, 512, 512) && ok;
    return ok;
}

void afterLastFrame(void* context) {
    AfterRun& run = *static_cast<AfterRun*>(context);
    const Options& o = *run.options;
    if (o.dumpFrame && !writeFrameDump(o.dumpFrame)) {
        std::fprintf(stderr, "kalvoria: cannot write '%s'\n", o.dumpFrame);
        run.failed = true;
    }
    if (o.screenshot) {
        const ClientImage& client = headless.client;
        if (!client.pixels || !writePngRgb(o.screenshot, client.pixels, client.width, client.height, client.width)) {
            std::fprintf(stderr, "kalvoria: cannot write '%s'\n", o.screenshot);
            run.failed = true;
        }
    }
    if (o.saveMaps && !saveMaps(o.saveMaps)) {
        std::fprintf(stderr, "kalvoria: cannot write the maps into '%s'\n", o.saveMaps);
        run.failed = true;
    }
}

uint16_t fixedSeed = 0;
uint64_t seededCycleCounter() { return fixedSeed; }

}  // namespace

int main(int argc, char** argv) {
#if KALVORIA_HAVE_WIN32
    win32AttachParentConsole();
#endif
    Options o = parseCommandLine(argc, argv);
    if (o.info) {
        if (!o.file) usageError("--info needs FILE");
        return printInfo(o.file);
    }
    const uint32_t defaultThreads = usableCoreCount() < maxFrameThreads ? usableCoreCount() : maxFrameThreads;
    const uint32_t threads = o.threads ? static_cast<uint32_t>(o.threads) : defaultThreads;
    if (o.bench || o.verify) {
        const int w = o.screenWidth ? o.screenWidth : 1366, h = o.screenWidth ? o.screenHeight : 768;
        const int code = o.bench ? runBenchmark(o.file, w, h, o.frames, o.json, threads)
                                 : runVerify(o.file, w, h, o.frames, threads);
        stopFrameWorkers();
        return code;
    }

    InputScript script;
    std::string error;
    if (o.scriptText && !parseInputScript(o.scriptText, script, error)) usageError(error);

    static PlatformBackend backend;
    bool sdlStarted = false;
    if (o.headless) {
        if (!o.file) usageError("--headless needs FILE: there is no file dialog without a window");
        HeadlessConfig config = headlessDefaultConfig();
        if (o.screenWidth) {
            config.screenWidth = o.screenWidth;
            config.screenHeight = o.screenHeight;
        }
        config.script = script;
        config.framesAfterScript = o.frames >= 0 ? static_cast<uint32_t>(o.frames) : 1u;
        headlessConfigure(config);
        backend = headlessBackend;
    } else {
        if (o.screenshot) usageError("--screenshot needs --headless");
#if KALVORIA_HAVE_WIN32
        win32Configure(Win32Config{o.screenWidth, o.screenHeight, script});
        backend = *win32Backend();
#elif KALVORIA_HAVE_SDL
        SdlConfig config{o.screenWidth, o.screenHeight, script, nullptr};
        // Without a display server SDL may still take over the console; a
        // user who wants that names the driver in SDL_VIDEODRIVER.
        const bool haveDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("SDL_VIDEODRIVER");
        if (const char* why = haveDisplay ? sdlStart(config) : "no display found") {
            std::fprintf(stderr, "kalvoria: no window can be opened here (%s). To render to PNG files instead:\n"
                                 "  kalvoria --headless --frames 60 --screenshot kalvoria.png FILE\n",
                         why);
            return 0;
        }
        sdlStarted = true;
        backend = sdlBackend;
#else
        std::fprintf(stderr, "kalvoria: this build has no window back-end; use --headless\n");
        return 2;
#endif
    }
    if (o.seed >= 0) {
        fixedSeed = uint16_t(o.seed);
        backend.cycleCounter = seededCycleCounter;
    }
    platformUse(&backend);
    if (!setFrameThreads(threads)) std::fprintf(stderr, "kalvoria: no worker threads can be started; drawing on one\n");
    AfterRun run{&o, false};
    ShellOptions shell{o.file, afterLastFrame, &run, o.stats};
    int code = runShell(shell);
    stopFrameWorkers();
#if KALVORIA_HAVE_SDL
    if (sdlStarted) sdlShutdown();
#endif
    (void)sdlStarted;
    return run.failed ? 1 : code;
}
