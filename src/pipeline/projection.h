// From the rotated mesh to the values the rasterisers take.
//
// ScreenPoint: x in the high 16 bits, y in the low 16 bits, both signed, each
// the frame-buffer coordinate rounded to the nearest integer (ties to even);
// a value outside -32768..32767 (or not a number) becomes -32768. z16 is the
// depth rounded the same way. NormalCoord: a light-map position from a
// rotated unit normal, u = round(255 n.x + 255) low, v = round(255 n.y + 255) high.
#pragma once
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mesh/mesh_store.h"
#include "pipeline/rotation.h"
#include "raster/packed_coords.h"

// Round to nearest, ties to even; -32768 for anything outside the 16-bit range or NaN.
// Inline: the pipeline rounds every vertex of every frame.
inline int16_t roundToInt16(float value) {
    // The range test comes first, so the conversion below is always defined;
    // NaN fails it too.
    if (!(value > -40000.0f && value < 40000.0f)) return -32768;
#if defined(__SSE2__)
    // cvtss2si rounds by the current mode, nearest with ties to even, as nearbyint does.
    const int32_t r = _mm_cvtss_si32(_mm_set_ss(value));
#else
    const int32_t r = static_cast<int32_t>(std::nearbyint(value));
#endif
    if (r < -32768 || r > 32767) return -32768;
    return static_cast<int16_t>(r);
}

// The same rule for a value worked out in double. A formula of floats such as
// 255 n + 255 is formed in double (exactly, for these) and rounded once: formed
// in float, a value just off a half would first become the half itself and
// then go to the even neighbour.
inline int16_t roundToInt16(double value) {
    if (!(value > -40000.0 && value < 40000.0)) return -32768;
#if defined(__SSE2__)
    const int32_t r = _mm_cvtsd_si32(_mm_set_sd(value));
#else
    const int32_t r = static_cast<int32_t>(std::nearbyint(value));
#endif
    if (r < -32768 || r > 32767) return -32768;
    return static_cast<int16_t>(r);
}

inline uint32_t screenPointOf(const Float3& v) { return packScreenPoint(roundToInt16(v.x), roundToInt16(v.y)); }
inline int16_t z16Of(const Float3& v) { return roundToInt16(v.z); }

inline uint32_t normalCoordOf(const Float3& n) {
    return packMapCoord(roundToInt16(255.0 * n.x + 255.0), roundToInt16(255.0 * n.y + 255.0));
}

// A 512 x 512 map texel at a NormalCoord. Unit normals give 0..510; the
// coordinate is clamped into the map so that no rounding can read outside it.
inline uint32_t mapTexelAt(const uint32_t* map, uint32_t coord) {
    int32_t u = mapCoordU(coord), v = mapCoordV(coord);
    u = u < 0 ? 0 : (u > 511 ? 511 : u);
    v = v < 0 ? 0 : (v > 511 ? 511 : v);
    return map[v * 512 + u];
}
