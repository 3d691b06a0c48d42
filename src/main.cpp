// Command line, choice of back-end, hand-over to the shell.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "maps/lights.h"
#include "maps/textures.h"
#include "mesh/object_reader.h"
#include "platform/backends.h"
#include "platform/band_text.h"
#include "platform/platform.h"
#include "platform/png_writer.h"
#include "pipeline/frame_workers.h"
#include "raster/screen.h"
#include "measure/bench_frames.h"
#include "shell/load_object.h"
#include "shell/contact_sheet.h"
#include "shell/object_file.h"
#include "shell/open_object_file.h"
#include "shell/shell.h"

namespace {

// A printf format: the --screen limits fill it.
const char* const usageFormat =
    "Usage: kalvoria [OPTIONS] [FILE]\n"
    "An interactive test bench for a software 3D renderer: one mesh turning, fourteen render modes.\n"
    "\n"
    "  FILE               object file opened at start (the formats are listed below); without it the\n"
    "                     open-file dialog asks\n"
    "  --headless         no window: virtual screen, scripted input, PNG output\n"
    "  --screen WxH       screen size to use, from %dx%d to %dx%d (default: the real\n"
    "                     screen; 1366x768 headless)\n"
    "  --input SCRIPT     events delivered to the window procedure, at most one per frame\n"
    "                     (@FILE reads the script from FILE)\n"
    "  --frames N         headless: frames to draw after the script is used up (default 1)\n"
    "  --seed N           every reading of the cycle counter gives N (0..65535): reproducible runs\n"
    "  --screenshot PNG   headless: the client area after the last frame, as a user sees it\n"
    "  --dump-frame FILE  frame buffer rows 0..viewHeight-1 after the last frame, raw little-endian\n"
    "                     32-bit words, top byte included\n"
    "  --save-maps DIR    after the last frame, write lightmap.png, envmap.png, texture.png, bumpmap.png\n"
    "  --contact-sheet PNG  headless: after the last frame, the object in all 14 render modes in\n"
    "                     that frame's pose, a 4 x 4 grid of half-size pictures labelled by mode\n"
    "  --info             print what FILE holds and exit\n"
    "  --no-simplify      refuse a mesh past 65,535 vertices or faces instead of simplifying it to fit\n"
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
    "Script tokens: SPACE TAB ESCAPE F1..F12 ADD SUBTRACT, KEY*N, wait:N, down:X,Y move:X,Y up:X,Y, close.\n"
    "Exit codes: 0 every normal ending (a refused object file included), 1 a failed --info, --verify\n"
    "or output file, or no window to be had, 2 a bad command line.\n";

void printReadableFormats();

struct Options {
    bool headless = false;
    bool info = false;
    bool bench = false;
    bool stats = false;
    bool verify = false;
    bool noSimplify = false;
    int screenWidth = 0, screenHeight = 0;
    const char* scriptText = nullptr;
    std::string scriptFromFile;
    long frames = -1;
    long seed = -1;
    long threads = 0;   // 0: the default
    const char* screenshot = nullptr;
    const char* dumpFrame = nullptr;
    const char* saveMaps = nullptr;
    const char* contactSheet = nullptr;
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
            std::printf(usageFormat, minScreenWidth, minScreenHeight, maxScreenWidth, maxScreenHeight);
#if KALVORIA_HAVE_WIN32
            std::printf("Header band text: GDI's default font (TextOutA) in the window; headless: %s.\n",
                        bandTextRenderer());
#else
            std::printf("Header band text, in the window and headless alike: %s.\n", bandTextRenderer());
#endif
            printReadableFormats();
            std::exit(0);
        } else if (!std::strcmp(a, "--version")) {
            std::puts("kalvoria " KALVORIA_VERSION);
            std::exit(0);
        } else if (!std::strcmp(a, "--headless")) {
            o.headless = true;
        } else if (!std::strcmp(a, "--info")) {
            o.info = true;
        } else if (!std::strcmp(a, "--no-simplify")) {
            o.noSimplify = true;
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
        } else if (!std::strcmp(a, "--contact-sheet")) {
            o.contactSheet = value(a);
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

// The end of --help: which files this build reads.
void printReadableFormats() {
    std::puts("\nObject files: 3DS and ASC (our own readers, chosen by content, whatever the name).");
    const ImportFormat* formats = nullptr;
    const uint32_t n = importFormats(&formats);
    if (n == 0) {
        std::puts("This build has no importer for other formats.");
        return;
    }
    // The extensions, each once (readers share some), wrapped after the sentence.
    size_t column = size_t(std::printf("Every other file goes to %s, which reads:", importerName()));
    std::set<std::string> told;
    for (uint32_t i = 0; i < n; ++i)
        for (const char* p = formats[i].patterns; *p;) {
            const char* end = std::strchr(p, ';');
            const size_t length = end ? size_t(end - p) : std::strlen(p);
            if (length > 2 && told.insert(std::string(p + 2, length - 2)).second) {   // "*.obj" -> "obj"
                if (column + length + 1 > 100) {
                    std::fputs("\n ", stdout);
                    column = 1;
                }
                std::printf(" %.*s", int(length - 2), p + 2);
                column += length - 1;
            }
            p = end ? end + 1 : p + length;
        }
    std::puts("\nA mesh past 65,535 vertices or faces is simplified to fit (\"simplified from 69,451 to 65,535 faces\").");
}

// A bound as printed: nine significant digits, and 0 where the value is -0
// (x + 0 is +0 for either zero and x for everything else).
double boundValue(float x) { return double(x + 0.0f); }

// --info: what the file holds, as read, before the unit box. The file is
// opened and checked as start-up does, so it is refused with the same
// message and reason.
int printInfo(const char* path) {
    useHeadlessBackend();
    tellSimplification = false;
    const bool accepted = openObjectFile(path) && parseObjectFile();
    const ObjectLoad load = lastObjectLoad();
    const uint32_t objects = accepted && load.format == ObjectFormat::asc ? countAscObjects(objectFile.data, objectFile.size) : 1;
    if (objectFile.data) platform().freeFileData(objectFile.data);
    objectFile = {nullptr, 0, false, {}};
    if (!accepted) return 1;
    const MeshBounds b = measureMeshBounds();
    std::printf("format: %s\n", load.formatName);
    if (objects > 1) std::printf("objects: %u, of which the first is read\n", objects);
    std::printf("vertices: %u\nfaces: %u\nbounds: min (%.9g, %.9g, %.9g) max (%.9g, %.9g, %.9g)\n",
                meshStore.vertexCount, meshStore.faceCount, boundValue(b.min.x), boundValue(b.min.y),
                boundValue(b.min.z), boundValue(b.max.x), boundValue(b.max.y), boundValue(b.max.z));
    if (load.format == ObjectFormat::imported) std::printf("importer: %s\n", load.importer);
    char fit[64];
    describeFit(load, fit, sizeof fit);
    if (fit[0]) std::printf("%s\n", fit);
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
        std::fprintf(stderr, "kalvoria: cannot write '%s' (%s)\n", o.dumpFrame, stdioLastFileError());
        run.failed = true;
    }
    if (o.screenshot) {
        const ClientImage& client = headlessClientImage();
        if (!client.pixels || !writePngRgb(o.screenshot, client.pixels, client.width, client.height, client.width)) {
            std::fprintf(stderr, "kalvoria: cannot write '%s' (%s)\n", o.screenshot, stdioLastFileError());
            run.failed = true;
        }
    }
    if (o.saveMaps && !saveMaps(o.saveMaps)) {
        std::fprintf(stderr, "kalvoria: cannot write the maps into '%s' (%s)\n", o.saveMaps, stdioLastFileError());
        run.failed = true;
    }
    // Last: it draws into the frame buffer.
    if (o.contactSheet && !writeContactSheet(o.contactSheet)) {
        std::fprintf(stderr, "kalvoria: cannot write '%s' (%s)\n", o.contactSheet, stdioLastFileError());
        run.failed = true;
    }
}

}  // namespace

int main(int argc, char** argv) {
    attachParentConsole();
    Options o = parseCommandLine(argc, argv);
    if (o.info) {
        if (!o.file) usageError("--info needs FILE");
        objectLoadRules.simplify = !o.noSimplify;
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

    if (o.headless) {
        if (!o.file) usageError("--headless needs FILE: there is no file dialog without a window");
    } else {
        if (o.screenshot) usageError("--screenshot needs --headless");
        if (o.contactSheet) usageError("--contact-sheet needs --headless");
    }
    const BackendRequest request{o.headless, o.screenWidth, o.screenHeight, &script,
                                 o.frames >= 0 ? static_cast<uint32_t>(o.frames) : 1u, o.seed >= 0 ? static_cast<int32_t>(o.seed) : -1};
    const BackendStart started = startBackend(request);
    switch (started.outcome) {
        case BackendOutcome::started: break;
        case BackendOutcome::noWindow:
            std::fprintf(stderr,
                         "kalvoria: no window can be opened here (%s). To render to a PNG file instead:\n"
                         "  %s --headless --input 'SPACE*2' --frames 40 --screenshot kalvoria.png '%s'\n",
                         started.why, argv[0], o.file ? o.file : "FILE");
            return 1;
        case BackendOutcome::noWindowBackend:
            std::fprintf(stderr, "kalvoria: this build has no window back-end; use --headless\n");
            return 2;
    }
    objectLoadRules.simplify = !o.noSimplify;
    if (!setFrameThreads(threads)) std::fprintf(stderr, "kalvoria: no worker threads can be started; drawing on one\n");
    AfterRun run{&o, false};
    ShellOptions shell{o.file, afterLastFrame, &run, o.stats};
    int code = runShell(shell);
    stopFrameWorkers();
    stopBackend();
    return run.failed ? 1 : code;
}
