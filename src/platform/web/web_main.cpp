// The page's program: its URL parameters, then one run of the shell after
// another on the web back-end.
//
// The page (page.js) hands the URL's parameters over as arguments:
//   ?seed=N&input=SCRIPT&frames=N&screen=WxH   as --seed, --input, --frames
//                                              and --screen on the command line
//   ?bench                                     bench/torus_frames.h instead
// The first run shows the bundled sample object. A file the user gives closes
// the running program and starts it again on that file; a file the readers
// refuse shows the refusal and the program starts again on the file before.
// With `frames` a run ends that many frames after the script, the canvas
// keeps its last picture, the frame buffer stays readable through
// kalvoria_frame_dump and the page's body gets data-done="1"; a file given
// then is run with the same parameters.
#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/torus_frames.h"
#include "platform/input_script.h"
#include "platform/platform.h"
#include "platform/web/web_backend.h"
#include "raster/screen.h"
#include "shell/object_file.h"
#include "shell/shell.h"

namespace {

constexpr const char* sampleObjectPath = "/sample.3ds";
// Where page.js writes the files the user gives, each under a new name.
constexpr const char* givenFilesFolder = "/files/";

struct PageOptions {
    int screenWidth = 0, screenHeight = 0;
    std::string script;
    long frames = 0;
    long seed = -1;
    bool bench = false;
};

// data-runs counts the runs started, so that a test sees a new one begin.
EM_JS(void, web_begin_run, (), {
    delete document.body.dataset.done;
    document.body.dataset.runs = String(Number(document.body.dataset.runs || 0) + 1);
});

EM_JS(void, web_set_done, (), { document.body.dataset.done = "1"; });

EM_JS(void, web_set_bench, (const char* json), { document.body.dataset.bench = UTF8ToString(json); });

// The path of the file the user gave last, as malloc'd text.
EM_JS(char*, web_chosen_path, (), { return allocateUTF8(Module.kalvoriaChosenPath || ""); });

EM_JS(void, web_show_error, (const char* text), {
    const element = document.getElementById("message");
    element.textContent = UTF8ToString(text);
    element.className = "error";
});

bool parseNumber(const char* name, const char* text, long lo, long hi, long* value, std::string& error) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < lo || v > hi) {
        error = std::string(name) + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                ", not '" + text + "'";
        return false;
    }
    *value = v;
    return true;
}

bool parsePageOptions(int argc, char** argv, PageOptions& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--bench")) {
            o.bench = true;
            continue;
        }
        if (i + 1 >= argc) {
            error = std::string(a) + " needs a value";
            return false;
        }
        const char* v = argv[++i];
        if (!std::strcmp(a, "--seed")) {
            if (!parseNumber("seed", v, 0, 65535, &o.seed, error)) return false;
        } else if (!std::strcmp(a, "--frames")) {
            if (!parseNumber("frames", v, 1, 100000000, &o.frames, error)) return false;
        } else if (!std::strcmp(a, "--input")) {
            o.script = v;
        } else if (!std::strcmp(a, "--screen")) {
            int w = 0, h = 0;
            char x = 0, extra = 0;
            if (std::sscanf(v, "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < minScreenWidth ||
                h < minScreenHeight || w > maxScreenWidth || h > maxScreenHeight) {
                error = "screen needs WIDTHxHEIGHT from " + std::to_string(minScreenWidth) + "x" +
                        std::to_string(minScreenHeight) + " to " + std::to_string(maxScreenWidth) + "x" +
                        std::to_string(maxScreenHeight) + ", not '" + v + "'";
                return false;
            }
            o.screenWidth = w;
            o.screenHeight = h;
        } else {
            error = std::string("unknown parameter '") + a + "'";
            return false;
        }
    }
    return true;
}

uint16_t fixedSeed = 0;
uint64_t seededCycleCounter() { return fixedSeed; }

// Rows 0 .. viewHeight-1 of the frame buffer after a run's last frame, as the
// little-endian words that `kalvoria --dump-frame` writes.
std::vector<uint8_t> frameDump;

void keepLastFrame(void*) {
    const size_t bytes = size_t(screen.screenWidth) * screen.viewHeight * 4;
    frameDump.assign(reinterpret_cast<const uint8_t*>(FrameBuffer), reinterpret_cast<const uint8_t*>(FrameBuffer) + bytes);
}

// A file the user gave, once it can no longer be shown again: out of the
// page's memory. The sample stays.
void forgetGivenFile(const std::string& path) {
    if (path.rfind(givenFilesFolder, 0) == 0) std::remove(path.c_str());
}

std::string chosenPath() {
    char* path = web_chosen_path();
    std::string p = path;
    std::free(path);
    return p;
}

}  // namespace

// Runs the shell until the page goes away. The functions from here to the
// frame loop wait for the browser (the build lists them).
void runWebSession(const PageOptions& o, const InputScript& script) {
    std::string current = sampleObjectPath, lastShown;
    for (;;) {
        web_begin_run();
        webConfigure(WebConfig{o.screenWidth, o.screenHeight, script, uint32_t(o.frames)});
        webShowStatus("Running.");
        ShellOptions shell{current.c_str(), keepLastFrame, nullptr, false};
        runShell(shell);
        const WebRunResult run = webRunResult();
        if (run.framesShown == 0) {
            // Refused (the message is shown) or no buffers: back to the object shown before.
            if (!lastShown.empty() && lastShown != current) {
                forgetGivenFile(current);
                current = lastShown;
                continue;
            }
            webShowStatus("Nothing to show. Open an object file.");
            while (!webWaitForRestart()) {
            }
            current = chosenPath();
            continue;
        }
        if (lastShown != current) {
            forgetGivenFile(lastShown);
            lastShown = current;
        }
        if (run.fileChosen) {
            current = chosenPath();
            continue;
        }
        if (o.frames > 0) {
            web_set_done();
            webShowStatus("Stopped after the script and its frames. Open a file to run them on it.");
        } else {
            webShowStatus("Ended. Click the picture or press a key to start again.");
        }
        if (webWaitForRestart()) current = chosenPath();
    }
}

int webMain(int argc, char** argv) {
    PageOptions o;
    std::string error;
    InputScript script;
    if (!parsePageOptions(argc, argv, o, error) || (!o.script.empty() && !parseInputScript(o.script.c_str(), script, error))) {
        web_show_error(error.c_str());
        return 0;
    }
    if (o.bench) {
        char json[128];
        webShowStatus("Timing renderFrame on the 2,000-face torus ...");
        if (printTorusModeTimes(15, 20, json, sizeof json)) web_set_bench(json);
        webShowStatus("Timed: see data-bench on the page's body, or the console.");
        web_set_done();
        return 0;
    }
    static PlatformBackend backend = webBackend;
    if (o.seed >= 0) {
        fixedSeed = uint16_t(o.seed);
        backend.cycleCounter = seededCycleCounter;
    }
    platformUse(&backend);
    runWebSession(o, script);
    return 0;
}

int main(int argc, char** argv) { return webMain(argc, argv); }

extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* kalvoria_frame_dump() { return frameDump.data(); }
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t kalvoria_frame_dump_size() { return uint32_t(frameDump.size()); }
