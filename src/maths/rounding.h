// Rounding of floats to the 16-bit integers of screen points, depths and map
// coordinates: to nearest, ties to even, with one stated result (-32768) for
// every value that has no 16-bit integer, NaN included, so no conversion is
// ever undefined. Used by the projection, the texture coordinates and the
// wire-frame texture.
#pragma once
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
