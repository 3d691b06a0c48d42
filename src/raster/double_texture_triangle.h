// The double-textured triangle: TextureMap texel times EnvironmentMap texel,
// byte by byte; integer depth test.
//
// Render mode 7 calls fillDoubleTextureTriangle once per face with the face's
// ScreenPoints, TexCoords (addressing the TextureMap), NormalCoords
// (addressing the EnvironmentMap) and 16-bit depths. The walk is that of the
// bump filler (MapWalkEdge, cutMapWalkSpan); each pixel is floor(T * E / 256)
// in each of its four bytes, both texels read at indices wrapping modulo
// 512 * 512. The span runs four pixels at a time; a group in which no depth
// passes reads no texel. Shape, cuts and depth test: fixed_point.h.
#pragma once
#include <cstdint>

#include "raster/fixed_point.h"

void fillDoubleTextureTriangle(uint32_t* frame, const uint32_t* environmentMap, const uint32_t* textureMap,
                               ScreenPoint a, ScreenPoint b, ScreenPoint c, uint32_t texCoordA, uint32_t texCoordB,
                               uint32_t texCoordC, uint32_t normalCoordA, uint32_t normalCoordB, uint32_t normalCoordC,
                               int16_t za, int16_t zb, int16_t zc, int32_t* depth);
// One row: texture u, v, normal u, v and z, 24.8, of the long-edge end A and
// the short-edge end B. Runs the span `spanPath` chooses.
void fillDoubleTextureSpan(uint32_t* frame, int16_t y, int16_t xA, int16_t xB, int32_t texUA, int32_t texVA,
                           int32_t normalUA, int32_t normalVA, int32_t zA, int32_t texUB, int32_t texVB,
                           int32_t normalUB, int32_t normalVB, int32_t zB, const uint32_t* environmentMap,
                           const uint32_t* textureMap, int32_t* depth);
// The two spans, four pixels at a time (SSE2) and one at a time.
void fillDoubleTextureSpanSimd(uint32_t* frame, int16_t y, int16_t xA, int16_t xB, int32_t texUA, int32_t texVA,
                               int32_t normalUA, int32_t normalVA, int32_t zA, int32_t texUB, int32_t texVB,
                               int32_t normalUB, int32_t normalVB, int32_t zB, const uint32_t* environmentMap,
                               const uint32_t* textureMap, int32_t* depth);
void fillDoubleTextureSpanScalar(uint32_t* frame, int16_t y, int16_t xA, int16_t xB, int32_t texUA, int32_t texVA,
                                 int32_t normalUA, int32_t normalVA, int32_t zA, int32_t texUB, int32_t texVB,
                                 int32_t normalUB, int32_t normalVB, int32_t zB, const uint32_t* environmentMap,
                                 const uint32_t* textureMap, int32_t* depth);
