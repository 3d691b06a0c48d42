// The flat-shaded triangle with a floating-point depth buffer.
//
// Render mode 10 calls fillFlatTriangleFloatDepth once per face with the
// face's three ScreenPoints, their projected depths as floats (not rounded)
// and the face colour. Rows, columns, cuts and coverage are those of the
// integer fillers (fixed_point.h); only depth differs: it is walked, compared
// and stored as a 32-bit float, in a DepthBuffer that the pipeline clears to
// 6000.1f for this mode, so a face at depth 6000.1 or more is never drawn.
// The pixel is the colour with its top byte forced to 0xFF.
//
// Depth arithmetic, in this order: an edge's slope is (z_end - z_start) / dy
// formed in double and rounded to float; each row adds it in float. A span's
// slope dz is formed the same way over its uncut width, its left cut adds
// dz * n rounded once to float; lane k of the first group of four is
// zL + k * dz in float, each later group adds 4 * dz to every lane, and the
// last count mod 4 pixels take the lanes the groups reached.
#pragma once
#include <cstdint>

#include "raster/fixed_point.h"

// `depth` is read and written as floats; it may be the integer DepthBuffer's
// storage (every access goes through a byte copy or an unaligned vector load).
void fillFlatTriangleFloatDepth(uint32_t* frame, float* depth, ScreenPoint a, ScreenPoint b, ScreenPoint c,
                                float za, float zb, float zc, uint32_t colour);
// One row: zA, zB the depths of the long-edge end A and the short-edge end B.
// Runs the span `spanPath` chooses.
void fillFlatSpanFloatDepth(uint32_t* frame, float* depth, float zA, float zB, int16_t xA, int16_t xB, int16_t y,
                            uint32_t colour);
// The two spans: four pixels at a time (SSE2) and the plain twin.
void fillFlatSpanFloatDepthSimd(uint32_t* frame, float* depth, float zA, float zB, int16_t xA, int16_t xB,
                                int16_t y, uint32_t colour);
void fillFlatSpanFloatDepthScalar(uint32_t* frame, float* depth, float zA, float zB, int16_t xA, int16_t xB,
                                  int16_t y, uint32_t colour);
