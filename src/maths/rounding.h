// Rounding of floats to the 16-bit integers of screen points, depths and map
// coordinates: to nearest, ties to even, with one stated result (-32768) for
// every value that has no 16-bit integer, NaN included, so no conversion is
// ever undefined. Used by the projection, the texture coordinates and the
// wire-frame texture.
#pragma once
#include <cmath>
#include <concepts>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// To nearest by the current rounding mode (nearest, ties to even), for a
// value already known to lie well inside the 32-bit range.
inline int32_t convertInRange(float value) {
#if defined(__SSE2__)
    return _mm_cvtss_si32(_mm_set_ss(value));   // cvtss2si rounds as nearbyint does
#else
    return static_cast<int32_t>(std::nearbyint(value));
#endif
}
inline int32_t convertInRange(double value) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(value));
#else
    return static_cast<int32_t>(std::nearbyint(value));
#endif
}

// Round to nearest, ties to even; -32768 for anything outside the 16-bit range
// or NaN. Inline: the pipeline rounds every vertex of every frame.
//
// Also for a value worked out in double: a formula of floats such as
// 255 n + 255 is formed in double (exactly, for these) and rounded once;
// formed in float, a value just off a half would first become the half itself
// and then go to the even neighbour.
template <std::floating_point F> int16_t roundToInt16(F value) {
    // The range test comes first, so the conversion is always defined; NaN fails it too.
    if (!(value > F(-40000) && value < F(40000))) return -32768;
    const int32_t r = convertInRange(value);
    if (r < -32768 || r > 32767) return -32768;
    return static_cast<int16_t>(r);
}
