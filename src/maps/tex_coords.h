// Texture coordinates derived from object-space vertex positions.
//
// A TexCoord is one 32-bit word: u in the low 16 bits, v in the high 16 bits,
// both signed, in texels of the 512 x 512 maps, 256 being the map's centre.
// The positions are expected centred and scaled into -1..1 (mesh preparation);
// nothing is checked or clamped, and a value with no 16-bit integer becomes
// -32768 (see maps/rounding.h). Called after every mesh change and whenever
// `viewState.texCoordKind` changes.
#pragma once
#include <cstdint>

inline uint32_t packTexCoord(int16_t u, int16_t v) {
    return static_cast<uint16_t>(u) | (static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16);
}
inline int16_t texCoordU(uint32_t t) { return static_cast<int16_t>(t & 0xFFFFu); }
inline int16_t texCoordV(uint32_t t) { return static_cast<int16_t>(t >> 16); }

// Overwrites meshStore.texCoords[0 .. vertexCount - 1] by `viewState.texCoordKind`:
//   0  (256x + 256, 256y + 256)   planar along z
//   1  (256y + 256, 256z + 256)   planar along x
//   2  (256z + 256, 256y + 256)   planar along x, axes swapped
//   3  spherical: u = 256 atan2(x, z) / 2pi + 256 (128..384, seam along -z),
//      v = 256 atan2(y, |p|) / pi + 256 (192..320)
void generateTexCoords();
