// The Gouraud triangle: colour interpolated between the three vertex colours,
// integer depth test.
//
// Render mode 2 calls fillGouraudTriangle once per face with the face's
// ScreenPoints and, per vertex, its LightMap colour split into channels and
// its 16-bit depth. Red, green and blue are walked in 24.8 along the edges and
// handed to the span as integer parts; the pixel is 0xFFRRGGBB, each channel
// saturated to 0..255. Shape, cuts and depth test: fixed_point.h.
#pragma once
#include <cstdint>

#include "raster/fixed_point.h"

struct GouraudVertexShade {
    uint16_t blue, green, red;   // 0..255
    int16_t z;
};
static_assert(sizeof(GouraudVertexShade) == 8);

void fillGouraudTriangle(uint32_t* frame, int32_t* depth, ScreenPoint a, ScreenPoint b, ScreenPoint c,
                         GouraudVertexShade shadeA, GouraudVertexShade shadeB, GouraudVertexShade shadeC);
// One row: zA, zB 24.8 depths of the long-edge end A and the short-edge end
// B; the channels are integer values. Runs the span `spanPath` chooses.
void fillGouraudSpan(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t y, int16_t xA, int16_t redA,
                     int16_t greenA, int16_t blueA, int16_t xB, int16_t redB, int16_t greenB, int16_t blueB);
void fillGouraudSpanSimd(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t y, int16_t xA,
                         int16_t redA, int16_t greenA, int16_t blueA, int16_t xB, int16_t redB, int16_t greenB,
                         int16_t blueB);
void fillGouraudSpanScalar(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t y, int16_t xA,
                           int16_t redA, int16_t greenA, int16_t blueA, int16_t xB, int16_t redB, int16_t greenB,
                           int16_t blueB);
