// The bump-mapped triangle: EnvironmentMap texels looked up at the
// interpolated normal coordinate, pushed sideways by the slope of the
// BumpMap at the interpolated texture coordinate; integer depth test.
//
// Render mode 4 calls fillBumpTriangle once per face with the face's
// ScreenPoints, TexCoords (addressing the BumpMap), NormalCoords (addressing
// the EnvironmentMap) and 16-bit depths. Both coordinate sets walk 255/256 of
// the way along the edges (MapWalkEdge) with rounded span slopes
// (cutMapWalkSpan); the span visits its pixels one by one. A pixel whose
// pushed coordinate leaves the map is black, its depth written all the same.
// Shape, cuts and depth test: fixed_point.h.
#pragma once
#include <cstdint>

#include "raster/fixed_point.h"

// The bump-perturbed look-up for the 24.8 coordinates of one pixel. The four
// BumpMap neighbours of texel (floor(tu), floor(tv)) on the linear index,
// wrapping modulo 512 * 512 (left of column 0 is the end of the row above),
// give du = left - right and dv = upper - lower; the EnvironmentMap texel at
// column floor(nu) + du, row floor(nv) + dv is stored in `texel` and true
// returned, or false, reading nothing more, where that place is off the map.
inline bool bumpedEnvironmentTexel(const uint8_t* bumpMap, const uint32_t* environmentMap, int32_t tu, int32_t tv,
                                   int32_t nu, int32_t nv, uint32_t& texel) {
    constexpr int32_t side = static_cast<int32_t>(mapSide);
    const int32_t i = wrapAdd(wrapShiftLeft(integerPart(tv), mapRowShift), integerPart(tu));
    auto height = [&](int32_t k) {
        return static_cast<int32_t>(bumpMap[static_cast<uint32_t>(wrapAdd(i, k)) & mapIndexMask]);
    };
    const int32_t column = integerPart(nu) + (height(-1) - height(+1));
    const int32_t row = integerPart(nv) + (height(-side) - height(+side));
    if (column < 0 || column >= side || row < 0 || row >= side) return false;
    texel = environmentMap[row * side + column];
    return true;
}

void fillBumpTriangle(uint32_t* frame, const uint32_t* environmentMap, const uint8_t* bumpMap, ScreenPoint a,
                      ScreenPoint b, ScreenPoint c, uint32_t texCoordA, uint32_t texCoordB, uint32_t texCoordC,
                      uint32_t normalCoordA, uint32_t normalCoordB, uint32_t normalCoordC, int16_t za, int16_t zb,
                      int16_t zc, int32_t* depth);
// One row: texture u, v, normal u, v and z, 24.8, of the long-edge end A and
// the short-edge end B.
void fillBumpSpan(uint32_t* frame, int16_t y, int16_t xA, int16_t xB, int32_t texUA, int32_t texVA, int32_t normalUA,
                  int32_t normalVA, int32_t zA, int32_t texUB, int32_t texVB, int32_t normalUB, int32_t normalVB,
                  int32_t zB, const uint8_t* bumpMap, const uint32_t* environmentMap, int32_t* depth);
