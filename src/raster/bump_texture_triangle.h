// The bump and texture triangle: the bump-mapped EnvironmentMap texel of the
// bump filler times a TextureMap texel, byte by byte, in one pass; integer
// depth test.
//
// Render mode 8 calls fillBumpTextureTriangle once per face with the face's
// ScreenPoints, its TexCoords twice (once addressing the BumpMap, once the
// TextureMap; the two sets are walked apart), its NormalCoords (addressing
// the EnvironmentMap) and 16-bit depths. Every slope, x and depth included,
// is formed in single precision and rounded: along an edge delta / (dy / 255),
// so each side moves 255/256 as far per row as the exact slope, and across a
// span (right - left) / width with both ends in single precision. The span
// visits its pixels one by one. A pixel whose pushed normal coordinate leaves
// the map is black (its depth written all the same) and reads no texture.
// Shape, cuts and depth test: fixed_point.h.
#pragma once
#include <cstdint>

#include "raster/fixed_point.h"

void fillBumpTextureTriangle(uint32_t* frame, const uint32_t* environmentMap, const uint8_t* bumpMap, ScreenPoint a,
                             ScreenPoint b, ScreenPoint c, uint32_t bumpCoordA, uint32_t bumpCoordB,
                             uint32_t bumpCoordC, uint32_t normalCoordA, uint32_t normalCoordB, uint32_t normalCoordC,
                             int16_t za, int16_t zb, int16_t zc, int32_t* depth, const uint32_t* textureMap,
                             uint32_t texCoordA, uint32_t texCoordB, uint32_t texCoordC);
// One row: z, bump u, v, normal u, v and texture u, v, all 24.8, of the
// long-edge end A and the short-edge end B.
void fillBumpTextureSpan(uint32_t* frame, int16_t y, int16_t xA, int16_t xB, const uint8_t* bumpMap,
                         const uint32_t* environmentMap, int32_t* depth, const uint32_t* textureMap, int32_t zA,
                         int32_t bumpUA, int32_t bumpVA, int32_t normalUA, int32_t normalVA, int32_t texUA,
                         int32_t texVA, int32_t zB, int32_t bumpUB, int32_t bumpVB, int32_t normalUB, int32_t normalVB,
                         int32_t texUB, int32_t texVB);
