// renderFrame alone on the 2,000-face torus at 1366 x 768, per render mode:
// the one timing that the browser build (`?bench`) and the native program
// bench/torus_modes both run, so that their figures compare as they stand.
//
// A sample is the mean over `framesPerSample` frames (browsers round their
// clock to a tenth of a millisecond or so, and a frame takes about one); each
// mode gives the median of `samples` samples, after one untimed frame. The
// mesh turns by one angle step per frame, as in the frame loop.
#pragma once
#include <cstddef>

#include "measure/bench_frames.h"
#include "pipeline/render_modes.h"

struct TorusModeTime {
    RenderMode mode;
    FrameTimes perFrame;
};

// False when the buffers cannot be had.
bool timeTorusModes(const RenderMode* modes, int modeCount, int samples, int framesPerSample, TorusModeTime* out);

// Modes 1, 2 and 5 (flat, Gouraud, texture mapping) as one JSON line of
// medians in milliseconds per frame, {"1": ms, "2": ms, "5": ms}, into `json`
// and on standard output. False when the buffers cannot be had.
bool printTorusModeTimes(int samples, int framesPerSample, char* json, size_t jsonCapacity);
