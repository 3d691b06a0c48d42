// The browser build's entry point: the page's URL parameters, then one run of
// the shell after another in the page (platform/page.h).
//
// page.js hands the URL's parameters over as arguments:
//   ?seed=N&input=SCRIPT&frames=N&screen=WxH   as --seed, --input, --frames
//                                              and --screen on the command line
//   ?bench                                     measure/torus_frames.h instead
// The first run shows the bundled sample object. A file the user gives closes
// the running program and starts it again on that file; a file the readers
// refuse shows the refusal and the program starts again on the file before.
// With `frames` a run ends that many frames after the script, the canvas
// keeps its last picture, the frame buffer stays readable by the page and
// the body gets data-done="1"; a file given then is run with the same
// parameters.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "measure/torus_frames.h"
#include "platform/input_script.h"
#include "platform/page.h"
#include "raster/screen.h"
#include "shell/shell.h"

namespace {

constexpr const char* sampleObjectPath = "/sample.3ds";
// Where page.js writes the files the user gives, each under a new name.
constexpr const char* givenFilesFolder = "/files/";
constexpr size_t maxPath = 260;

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

struct PageOptions {
    int screenWidth = 0, screenHeight = 0;   // 0 x 0: the page's size
    std::string script;
    long frames = 0;
    long seed = -1;
    bool bench = false;
};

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

// The screen of a run: the parameter, or the one whose client area (70 rows
// less high) fills the page; a page too small for the smallest screen scrolls.
void runScreen(const PageOptions& o, int* width, int* height) {
    if (o.screenWidth) {
        *width = o.screenWidth;
        *height = o.screenHeight;
        return;
    }
    int clientWidth = 0, clientHeight = 0;
    pageClientSize(&clientWidth, &clientHeight);
    *width = std::clamp(clientWidth, minScreenWidth, maxScreenWidth);
    *height = std::clamp(clientHeight + 70, minScreenHeight, maxScreenHeight);
}

void keepLastFrame(void*) { pageKeepFrame(FrameBuffer, size_t(screen.screenWidth) * screen.viewHeight); }

std::string chosenFile() {
    char path[maxPath];
    return pageChosenFile(path, sizeof path) ? std::string(path) : std::string();
}

// A file the user gave, once it can no longer be shown again: out of the
// page's memory. The sample stays.
void forgetGivenFile(const std::string& path) {
    if (path.rfind(givenFilesFolder, 0) == 0) std::remove(path.c_str());
}

}  // namespace

// Runs the shell until the page goes away. This function and pageMain wait
// for the browser (the build lists them).
void runPageSession(const PageOptions& o, const InputScript& script) {
    std::string current = sampleObjectPath, lastShown;
    for (;;) {
        int width = 0, height = 0;
        runScreen(o, &width, &height);
        pageStartRun({width, height, &script, uint32_t(o.frames), int32_t(o.seed)});
        pageShowStatus("Running.");
        ShellOptions shell{current.c_str(), keepLastFrame, nullptr, false};
        runShell(shell);
        const PageRunResult run = pageRunResult();
        if (run.framesShown == 0) {
            // Refused (the message is shown) or no buffers: back to the object shown before.
            if (!lastShown.empty() && lastShown != current) {
                forgetGivenFile(current);
                current = lastShown;
                continue;
            }
            pageShowStatus("Nothing to show. Open an object file.");
            while (!pageWaitForRestart()) {
            }
            current = chosenFile();
            continue;
        }
        if (lastShown != current) {
            forgetGivenFile(lastShown);
            lastShown = current;
        }
        if (run.fileChosen) {
            current = chosenFile();
            continue;
        }
        if (o.frames > 0) {
            pageMarkDone();
            pageShowStatus("Stopped after the script and its frames. Open a file to run them on it.");
        } else {
            pageShowStatus("Ended. Click the picture or press a key to start again.");
        }
        if (pageWaitForRestart()) current = chosenFile();
    }
}

int pageMain(int argc, char** argv) {
    PageOptions o;
    std::string error;
    InputScript script;
    if (!parsePageOptions(argc, argv, o, error) || (!o.script.empty() && !parseInputScript(o.script.c_str(), script, error))) {
        pageShowError(error.c_str());
        return 0;
    }
    if (o.bench) {
        char json[128];
        if (printTorusModeTimes(15, 20, json, sizeof json)) pageSetBench(json);
        pageShowStatus("Timed renderFrame on the 2,000-face torus: data-bench on the page's body, and the console.");
        pageMarkDone();
        return 0;
    }
    runPageSession(o, script);
    return 0;
}

int main(int argc, char** argv) { return pageMain(argc, argv); }
