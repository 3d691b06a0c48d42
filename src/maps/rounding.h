// Float-to-integer rounding for map and screen positions.
//
// Nearest integer, ties to even, with a stated result where the value has no
// 16-bit integer: NaN, infinities and anything that rounds outside
// -32768..32767 give -32768 (the "integer indefinite" a 16-bit store of the
// processor's own conversion gives). Takes a double so that a float
// expression computed in double (exact for 256 * x + 256) is rounded once.
#pragma once
#include <cmath>
#include <cstdint>

constexpr int16_t roundingIndefinite = -32768;

inline int16_t roundToInt16(double v) {
    // The comparisons are false for NaN, so NaN takes the indefinite branch.
    // (-32768.5 would round to the even -32768, the same value.)
    if (!(v > -32768.5 && v < 32767.5)) return roundingIndefinite;
    // The default floating-point environment rounds to nearest, ties to even.
    return static_cast<int16_t>(std::nearbyint(v));
}
