// The packed 16-bit pairs the rasterisers take.
//
// ScreenPoint: a projected vertex, x in the high 16 bits and y in the low 16
// bits, both signed frame-buffer pixels. NormalCoord and TexCoord share one
// layout: u (the map column) in the low 16 bits, v (the map row) in the high
// 16 bits, both signed texels. The pipeline packs them, the fillers unpack them.
#pragma once
#include <cstdint>

using ScreenPoint = uint32_t;

inline ScreenPoint packScreenPoint(int16_t x, int16_t y) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16) | static_cast<uint16_t>(y);
}
inline int16_t screenPointX(ScreenPoint p) { return static_cast<int16_t>(static_cast<uint16_t>(p >> 16)); }
inline int16_t screenPointY(ScreenPoint p) { return static_cast<int16_t>(static_cast<uint16_t>(p & 0xFFFFu)); }

inline uint32_t packMapCoord(int16_t u, int16_t v) {
    return static_cast<uint16_t>(u) | (static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16);
}
inline int16_t mapCoordU(uint32_t c) { return static_cast<int16_t>(static_cast<uint16_t>(c & 0xFFFFu)); }
inline int16_t mapCoordV(uint32_t c) { return static_cast<int16_t>(static_cast<uint16_t>(c >> 16)); }
