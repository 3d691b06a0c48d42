// Texture coordinates derived from object-space vertex positions.
//
// A TexCoord is one 32-bit word: u in the low 16 bits, v in the high 16 bits,
// both signed, in texels of the 512 x 512 maps, 256 being the map's centre
// (packMapCoord / mapCoordU / mapCoordV in raster/packed_coords.h). The
// positions are expected centred and scaled into -1..1 by mesh preparation.
// The planar kinds hold u and v at 511 at most, the maps' last texel (a
// position of +1 would give 512, which no filler draws); nothing else is
// clamped, and a value with no 16-bit integer becomes -32768 (roundToInt16).
// Called after every mesh change and whenever the texture mapping (F5) changes.
#pragma once
#include <cstdint>

// Overwrites meshStore.texCoords[0 .. vertexCount - 1] by the mapping `kind`,
// every value rounded to the nearest integer, ties to even, the planar ones
// then held at 511 at most:
//   0  (256x + 256, 256y + 256)   planar along z
//   1  (256y + 256, 256z + 256)   planar along x
//   2  (256z + 256, 256y + 256)   planar along x, axes swapped
//   3  spherical: u = 256 atan2(x, z) / 2pi + 256 (128..384, seam along -z),
//      v = 256 atan2(y, |p|) / pi + 256 (192..320)
void generateTexCoords(uint8_t kind);
