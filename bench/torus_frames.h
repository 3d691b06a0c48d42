// renderFrame alone on the 2,000-face torus at 1366 x 768, per render mode:
// the one timing that the browser build (`?bench`) and the native program
// bench/torus_modes both run, so that their figures compare as they stand.
//
// A sample is the mean over `framesPerSample` frames (browsers round their
// clock to a tenth of a millisecond or so, a frame takes about one); each
// mode gives the median of `samples` samples, after one untimed frame. The
// mesh turns by one angle step per frame, as in the frame loop.
#pragma once
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_mesh.h"
#include "maps/tex_coords.h"
#include "pipeline/render_frame.h"
#include "pipeline/view_state.h"
#include "raster/screen.h"
#include "shell/bench_frames.h"

struct TorusModeTime {
    int mode;
    FrameTimes perFrame;
};

// False when the buffers cannot be had.
inline bool timeTorusModes(const int* modes, int modeCount, int samples, int framesPerSample, TorusModeTime* out) {
    using Clock = std::chrono::steady_clock;
    if (!startBenchSession(1366, 768)) return false;
    loadBenchTorus2000();
    prepareMesh();
    generateTexCoords();
    viewState.objectSource = 1;
    std::vector<double> ms(static_cast<size_t>(samples));
    for (int m = 0; m < modeCount; ++m) {
        viewState.renderMode = static_cast<uint8_t>(modes[m]);
        resetBenchPose(float(screen.viewHeight) / 3.0f);
        renderFrame();
        for (int s = 0; s < samples; ++s) {
            const Clock::time_point start = Clock::now();
            for (int f = 0; f < framesPerSample; ++f) {
                renderFrame();
                uint32_t& angle = viewState.rotationAngles[0];
                angle = (angle + 1) & 255u;
            }
            ms[static_cast<size_t>(s)] =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count() / framesPerSample;
        }
        out[m] = {modes[m], summariseTimes(ms.data(), samples)};
    }
    endBenchSession();
    return true;
}

// Modes 1, 2 and 5 (flat, Gouraud, texture mapping), printed as one JSON line
// {"1": median, "2": median, "5": median} in milliseconds per frame.
inline bool printTorusModeTimes(int samples, int framesPerSample, char* json, size_t jsonCapacity) {
    const int modes[] = {1, 2, 5};
    TorusModeTime t[3];
    if (!timeTorusModes(modes, 3, samples, framesPerSample, t)) return false;
    std::snprintf(json, jsonCapacity, "{\"1\": %.4f, \"2\": %.4f, \"5\": %.4f}", t[0].perFrame.medianMs,
                  t[1].perFrame.medianMs, t[2].perFrame.medianMs);
    std::puts(json);
    std::fflush(stdout);
    return true;
}
