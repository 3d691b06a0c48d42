// The whole-frame benchmark (`kalvoria --bench`) and the check that the
// four-lane and the one-lane spans draw the same frames (`kalvoria --verify`).
//
// Both run without a window: they start the shell's session as start-up does
// (with a fixed seed for the random source, so every run draws the same
// frames), then load each object source in turn and call renderFrame alone,
// the rotation advancing by one step per frame as in the frame loop. Times are
// wall-clock milliseconds of one call; a run of N frames gives its median,
// minimum and maximum. The set-up is also what the benchmark programs in
// bench/ use to draw the same frames as the program.
#pragma once
#include <cstdint>

#include "shell/session.h"

// `kalvoria --bench [FILE] [--screen WxH] [--frames N] [--json PATH]`: every
// object source that exists (FILE when given, the heart object, the
// tetrahedron, the three generators) in every render mode, plus the clear
// alone, the mesh preparation, one generator rebuild and the memset floor.
// Prints a table on standard output and writes JSON to `json` when not null.
// Returns the exit code: 0, or 1 when FILE cannot be read as an object file.
// Every mode is timed on one thread and on `threads`, in alternating blocks
// of ten frames of the same poses; the table gives both medians and the
// speed-up, and a hash that differs between the two sides is reported.
int runBenchmark(const char* file, int screenWidth, int screenHeight, long frames, const char* json,
                 uint32_t threads = 1);

// `kalvoria --verify [FILE] [--screen WxH] [--frames N]`: every source and
// mode as above, with trails off and then on, each frame drawn through the
// four-lane spans and again through the one-lane spans, and on one thread and
// again on 2, 3 and `threads` threads from the same previous picture; every
// pixel and depth word that differs is reported. Returns 0 when all agree, 1
// otherwise (or when FILE is unreadable). Leaves frameThreads() as it found it.
int runVerify(const char* file, int screenWidth, int screenHeight, long frames, uint32_t threads = 1);

// ---- the pieces, for the benchmark programs ----

// The seed the benchmark and the check give the random source.
constexpr uint16_t benchSeed = 0x5EED;

// The session as start-up makes it, with the buffers from the C library and
// the control points from benchSeed: startSession, startSessionView and
// buildSessionMaps. False when the screen size is refused or the buffers
// cannot be had.
bool startBenchSession(int screenWidth, int screenHeight);
void endBenchSession();

// loadObjectSource, with `fileData` (which stays the caller's) as the object
// file of source 0; false if it holds no drawable mesh.
bool loadBenchSource(uint8_t source, const uint8_t* fileData, uint32_t fileSize);

// The rotation and zoom a benchmark run starts from: the start values of the
// view state (angles 0), with `viewScale` in place of the start scale when it
// is positive. Keeps the render mode and the object source.
void resetBenchPose(float viewScale = 0.0f);

struct FrameTimes {
    double medianMs, minMs, maxMs;
};

// renderFrame alone over `frames` frames (at least 1) in the current mode,
// from the start pose, advancing the rotation after each frame; one untimed
// frame first. `viewScale` as for resetBenchPose.
FrameTimes timeFrames(long frames, float viewScale = 0.0f);

// The same frames timed on `threadsA` and on `threadsB` threads, in
// alternating blocks of ten frames of the same poses (A first), so that both
// sides meet the same load on a shared machine. `hashesAgree` (when not null)
// tells whether the two sides drew the last frame of every block alike.
void timeFramesOnThreads(long frames, uint32_t threadsA, uint32_t threadsB, FrameTimes* timesA, FrameTimes* timesB,
                         bool* hashesAgree = nullptr);

// Median, minimum and maximum of `count` samples (sorted in place).
FrameTimes summariseTimes(double* samplesMs, long count);

// 64-bit FNV-1a over rows 0 .. viewHeight-1 of FrameBuffer, then DepthBuffer.
uint64_t hashFrame();
