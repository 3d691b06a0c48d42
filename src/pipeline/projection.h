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

#if KALVORIA_SIMD
#include <emmintrin.h>
#endif

inline uint32_t screenPointOf(const Float3& v) { return packScreenPoint(roundToInt16(v.x), roundToInt16(v.y)); }
inline int16_t z16Of(const Float3& v) { return roundToInt16(v.z); }

inline uint32_t normalCoordOf(const Float3& n) {
    return packMapCoord(roundToInt16(255.0 * n.x + 255.0), roundToInt16(255.0 * n.y + 255.0));
}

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

// The flat modes' face colour is the LightMap texel of the face's mean vertex
// normal, each mean coordinate (a + b + c) / 3 in single precision; this is
// the texel's index.
inline uint32_t faceNormalIndex(const Float3* normals, const Face& face) {
    const Float3 &a = normals[face.a], &b = normals[face.b], &c = normals[face.c];
    const Float3 mean = {(a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, 0.0f};
    return mapTexelIndex(normalCoordOf(mean));
}

#if KALVORIA_SIMD
// faceNormalIndex of the four faces from `faces` on, side by side: the same
// sums, quotients and double products, rounded by the same conversion, and
// the rounding's refusals (outside -32768..32767, not a number) clamped to 0
// as the 16-bit word -32768 is.
inline void faceNormalIndices4(const Float3* normals, const Face* faces, uint32_t* out) {
    auto xy = [normals](uint16_t i) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&normals[i])); };
    // x and y of two faces' means: [x, y] of the first, then of the second.
    auto means = [&](const Face& f, const Face& g) {
        const __m128 a = _mm_castsi128_ps(_mm_unpacklo_epi64(xy(f.a), xy(g.a)));
        const __m128 b = _mm_castsi128_ps(_mm_unpacklo_epi64(xy(f.b), xy(g.b)));
        const __m128 c = _mm_castsi128_ps(_mm_unpacklo_epi64(xy(f.c), xy(g.c)));
        return _mm_div_ps(_mm_add_ps(_mm_add_ps(a, b), c), _mm_set1_ps(3.0f));
    };
    // round(255 m + 255) in double for [x, y] of one face, as two 32-bit words.
    auto rounded = [](__m128 m) {
        const __m128d k = _mm_set1_pd(255.0);
        return _mm_cvtpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(m), k), k));
    };
    auto coords = [&](__m128 m) {   // [u, v] of both faces
        return _mm_unpacklo_epi64(rounded(m), rounded(_mm_movehl_ps(m, m)));
    };
    auto clamped = [](__m128i r) {
        const __m128i refused = _mm_or_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), r),
                                             _mm_cmpgt_epi32(r, _mm_set1_epi32(32767)));
        r = _mm_andnot_si128(refused, r);
        const __m128i high = _mm_cmpgt_epi32(r, _mm_set1_epi32(511));
        return _mm_or_si128(_mm_and_si128(high, _mm_set1_epi32(511)), _mm_andnot_si128(high, r));
    };
    const __m128 uv01 = _mm_castsi128_ps(clamped(coords(means(faces[0], faces[1]))));
    const __m128 uv23 = _mm_castsi128_ps(clamped(coords(means(faces[2], faces[3]))));
    const __m128i u = _mm_castps_si128(_mm_shuffle_ps(uv01, uv23, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i v = _mm_castps_si128(_mm_shuffle_ps(uv01, uv23, _MM_SHUFFLE(3, 1, 3, 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi32(_mm_slli_epi32(v, 9), u));
}
#endif
