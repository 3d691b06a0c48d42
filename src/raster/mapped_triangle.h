// The mapped triangle: texels of a 512 x 512 map, coordinates interpolated
// linearly (no perspective), integer depth test.
//
// Render mode 3 calls fillMappedTriangle with the EnvironmentMap and each
// vertex's NormalCoord, mode 5 with the TextureMap and each vertex's TexCoord
// (both u in the low 16 bits, v in the high 16 bits). A face with any vertex
// coordinate outside 0..511 is not drawn. A pixel copies its texel, all 32
// bits, from index ((v >> 8) * 512 + (u >> 8)) modulo 512 * 512. Shape, cuts
// and depth test: fixed_point.h.
#pragma once
#include <cstdint>

#include "raster/fixed_point.h"

void fillMappedTriangle(uint32_t* frame, const uint32_t* map, int32_t* depth, ScreenPoint a, ScreenPoint b,
                        ScreenPoint c, uint32_t coordA, uint32_t coordB, uint32_t coordC, int16_t za, int16_t zb,
                        int16_t zc);
// One row: u, v, z 24.8 at the long-edge end A and the short-edge end B.
// Runs the span `spanPath` chooses.
void fillMappedSpan(uint32_t* frame, int16_t xA, int16_t xB, int16_t y, const uint32_t* map, int32_t uA,
                    int32_t vA, int32_t uB, int32_t vB, int32_t zB, int32_t zA, int32_t* depth);
void fillMappedSpanSimd(uint32_t* frame, int16_t xA, int16_t xB, int16_t y, const uint32_t* map, int32_t uA,
                        int32_t vA, int32_t uB, int32_t vB, int32_t zB, int32_t zA, int32_t* depth);
void fillMappedSpanScalar(uint32_t* frame, int16_t xA, int16_t xB, int16_t y, const uint32_t* map, int32_t uA,
                          int32_t vA, int32_t uB, int32_t vB, int32_t zB, int32_t zA, int32_t* depth);
