// The simple line: one-pixel green runs, no depth, no clipping but to the
// thread's lineRows.
//
// Drawn into the shared `lineTarget`, which each caller sets (pixels, stride and
// the pixel value it wants) right before its lines. The line is built of one
// horizontal run per row, walked in 16.16 fixed point, so it never has gaps.
// Callers keep every touched element inside the target.
#pragma once
#include <cstdint>

struct LineTarget {
    uint32_t* pixels;
    uint32_t stride;
    uint32_t pixelValue;   // 0x0000FF00 in the frame buffer and texture, 0xFF00FF00 in the panel
};

// One per thread, so that bands drawn at once each keep their own.
extern thread_local LineTarget lineTarget;

// The rows of the target the calling thread's lines may write, rowBegin ..
// rowEnd-1: a frame drawn in bands gives each thread its band, whose words
// then get exactly the writes they get with every row open, the default. A
// run past the end of its row goes on into the next row and belongs to it.
struct LineRows {
    int32_t rowBegin, rowEnd;
};
constexpr LineRows allLineRows = {0, INT32_MAX};
extern thread_local LineRows lineRows;

constexpr uint32_t lineGreen = 0x0000FF00u;
constexpr uint32_t panelLineGreen = 0xFF00FF00u;

void setLineTarget(uint32_t* pixels, uint32_t stride, uint32_t pixelValue);
// min(xa, xb) up to but not including max(xa, xb) on row y; the single pixel xa when equal.
void drawLineRun(int32_t xa, int32_t xb, int32_t y);
void drawSimpleLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
