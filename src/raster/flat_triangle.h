// The flat-shaded triangle: one colour, integer depth test.
//
// Render mode 1 calls fillFlatTriangle once per face with the face's three
// ScreenPoints, their 16-bit depths and the face colour. The pixel written is
// the colour with its top byte forced to 0xFF; the depth written is the 24.8
// depth. Shape, cuts and depth test: fixed_point.h.
#pragma once
#include <cstdint>

#include "raster/fixed_point.h"

void fillFlatTriangle(uint32_t* frame, int32_t* depth, ScreenPoint a, ScreenPoint b, ScreenPoint c, int16_t za,
                      int16_t zb, int16_t zc, uint32_t colour);
// One row: zA, zB the 24.8 depths of the long-edge end A and the short-edge
// end B. Runs the span `spanPath` chooses.
void fillFlatSpan(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t xA, int16_t xB, int16_t y,
                  uint32_t colour);
// The two spans, four pixels at a time (SSE2) and one at a time.
void fillFlatSpanSimd(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t xA, int16_t xB, int16_t y,
                      uint32_t colour);
void fillFlatSpanScalar(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t xA, int16_t xB, int16_t y,
                        uint32_t colour);
