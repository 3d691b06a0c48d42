// From the rotated mesh to the values the rasterisers take.
//
// ScreenPoint: x in the high 16 bits, y in the low 16 bits, both signed, each
// the frame-buffer coordinate rounded to the nearest integer (ties to even);
// a value outside -32768..32767 (or not a number) becomes -32768. z16 is the
// depth rounded the same way. NormalCoord: a light-map position from a
// rotated unit normal, u = round(255 n.x + 255) low, v = round(255 n.y + 255) high.
#pragma once
#include <cstdint>

#include "maths/rounding.h"
#include "mesh/mesh_store.h"
#include "raster/packed_coords.h"
#include "raster/span_simd.h"


inline uint32_t screenPointOf(const Float3& v) { return packScreenPoint(roundToInt16(v.x), roundToInt16(v.y)); }
inline int16_t z16Of(const Float3& v) { return roundToInt16(v.z); }

inline uint32_t normalCoordOf(const Float3& n) {
    return packMapCoord(roundToInt16(255.0 * n.x + 255.0), roundToInt16(255.0 * n.y + 255.0));
}

#if KALVORIA_SIMD
// The same for four vertices at a time: a screen point is y and x as the low
// and high words of a lane, a NormalCoord u and v.
inline FloatLanes4 axisLanes(const Float3* p, float Float3::*axis) {
    return FloatLanes4::generate([&](int k) { return p[k].*axis; });
}
inline void screenPointsOfFour(const Float3* v, uint32_t* points, int16_t* depths) {
    const Lanes4 x = roundToInt16Lanes(axisLanes(v, &Float3::x)), y = roundToInt16Lanes(axisLanes(v, &Float3::y));
    storeLanes(points, saturatedWordPairs(y, x));
    storeWords(depths, roundToInt16Lanes(axisLanes(v, &Float3::z)));
}
inline void normalCoordsOfFour(const Float3* n, uint32_t* coords) {
    auto coord = [n](float Float3::*axis) { return roundToInt16Lanes(axisLanes(n, axis), 255.0, 255.0); };
    storeLanes(coords, saturatedWordPairs(coord(&Float3::x), coord(&Float3::y)));
}
#endif

// The index of the 512 x 512 map texel at a NormalCoord. Unit normals give
// 0..510; the coordinate is clamped into the map so that no rounding can read
// outside it.
inline uint32_t mapTexelIndex(uint32_t coord) {
    int32_t u = mapCoordU(coord), v = mapCoordV(coord);
    u = u < 0 ? 0 : (u > 511 ? 511 : u);
    v = v < 0 ? 0 : (v > 511 ? 511 : v);
    return static_cast<uint32_t>(v * 512 + u);
}
inline uint32_t mapTexelAt(const uint32_t* map, uint32_t coord) { return map[mapTexelIndex(coord)]; }

// A mean normal coordinate as a map column or row: 255 m + 255 rounded, clamped into the map.
template <typename F> auto faceMapCoord(F m) { return clampLanes(roundToInt16Lanes(m, 255.0, 255.0), 0, 511); }

// The flat modes' face colour is the LightMap texel of the face's mean vertex
// normal, each mean coordinate (a + b + c) / 3 in single precision, its map
// coordinate rounded and clamped as mapTexelIndex does. These are the texels'
// indices of the F::width faces from `faces` on, in integer lanes.
template <typename F> auto faceNormalIndices(const Float3* normals, const Face* faces) {
    auto mean = [&](float Float3::*axis) {
        auto corner = [&](uint16_t Face::*vertex) {
            return F::generate([&](int k) { return normals[faces[k].*vertex].*axis; });
        };
        return (corner(&Face::a) + corner(&Face::b) + corner(&Face::c)) / F::splat(3.0f);
    };
    return shiftLeft<9>(faceMapCoord(mean(&Float3::y))) + faceMapCoord(mean(&Float3::x));
}
#if KALVORIA_SIMD
// The same for four faces, each face's mean x and y side by side in a pair
// of lanes (two faces a register); the two coordinates of a face then lie in
// one lane's words.
inline Lanes4 faceNormalIndicesOfFour(const Float3* normals, const Face* faces) {
    auto meanPairs = [&](int first) {
        auto corner = [&](uint16_t Face::*vertex) {
            return FloatLanes4::twoPairs(&normals[faces[first].*vertex].x, &normals[faces[first + 1].*vertex].x);
        };
        return (corner(&Face::a) + corner(&Face::b) + corner(&Face::c)) / FloatLanes4::splat(3.0f);
    };
    // faceMapCoord of both halves, taken in 16-bit words.
    return weightedWordSum<512>(clampedInt16Words<0, 511>(meanPairs(0), meanPairs(2), 255.0, 255.0));
}
#endif
inline uint32_t faceNormalIndex(const Float3* normals, const Face& face) {
    return static_cast<uint32_t>(faceNormalIndices<FloatLane1>(normals, &face).v);
}
