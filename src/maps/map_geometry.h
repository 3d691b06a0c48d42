// The geometry shared by the four 512 x 512 maps (LightMap, EnvironmentMap,
// TextureMap, BumpMap): row-major, 512 texels a row, texel (column u, row v)
// at index v * 512 + u. Readers that wrap reduce the linear index modulo
// 512 * 512 with mapIndexMask.
#pragma once
#include <cstdint>

constexpr uint32_t mapSide = 512;
constexpr int mapRowShift = 9;   // index = row << mapRowShift | column
constexpr uint32_t mapTexelCount = mapSide * mapSide;   // 262,144
// Reducing a linear texel index modulo 512 x 512 is a mask.
constexpr uint32_t mapIndexMask = mapTexelCount - 1;
static_assert((mapTexelCount & mapIndexMask) == 0, "map size must be a power of two");
static_assert(1u << mapRowShift == mapSide);
