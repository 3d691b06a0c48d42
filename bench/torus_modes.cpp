// bench/torus_modes [SAMPLES [FRAMES]]: renderFrame on the 2,000-face torus in
// modes 1, 2 and 5, one JSON line of medians in ms per frame; the native side
// of the page's ?bench (make web-test prints the two side by side).
#include <cstdio>
#include <cstdlib>

#include "measure/torus_frames.h"

int main(int argc, char** argv) {
    const int samples = argc > 1 ? std::atoi(argv[1]) : 15;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 20;
    if (samples < 1 || frames < 1) {
        std::fprintf(stderr, "usage: torus_modes [SAMPLES [FRAMES]] (both 1 or more)\n");
        return 2;
    }
    char json[128];
    return printTorusModeTimes(samples, frames, json, sizeof json) ? 0 : 1;
}
