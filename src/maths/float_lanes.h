// Lane types for single-precision arithmetic: four floats in an SSE2 register,
// and the one-lane twin. Code written once as a template over the lane type
// runs four-wide or one-wide and gives the same bits either way: the only
// operations offered are +, - and *, each rounded once as in scalar code
// (the build allows no fused multiply-add). Without SSE2 the four-lane type
// falls back to four plain floats.
//
// Used by the Bézier evaluation of the profile panel. The integer lanes of
// the rasterisers are in raster/span_simd.h.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct FloatLane1 {
    static constexpr int width = 1;
    float v;

    static FloatLane1 splat(float x) { return {x}; }
    // Lane j holds step * (first + j), one rounded product per lane.
    static FloatLane1 multiples(float step, int first) { return {step * static_cast<float>(first)}; }
    void store(float* out) const { out[0] = v; }
};

inline FloatLane1 operator+(FloatLane1 a, FloatLane1 b) { return {a.v + b.v}; }
inline FloatLane1 operator-(FloatLane1 a, FloatLane1 b) { return {a.v - b.v}; }
inline FloatLane1 operator*(FloatLane1 a, FloatLane1 b) { return {a.v * b.v}; }

#if defined(__SSE2__)

struct FloatLanes4 {
    static constexpr int width = 4;
    __m128 v;

    static FloatLanes4 splat(float x) { return {_mm_set1_ps(x)}; }
    static FloatLanes4 multiples(float step, int first) {
        const float f = static_cast<float>(first);
        return {_mm_mul_ps(_mm_set1_ps(step), _mm_setr_ps(f, f + 1.0f, f + 2.0f, f + 3.0f))};
    }
    // out must have room for four floats; it need not be aligned.
    void store(float* out) const { _mm_storeu_ps(out, v); }
};

inline FloatLanes4 operator+(FloatLanes4 a, FloatLanes4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline FloatLanes4 operator-(FloatLanes4 a, FloatLanes4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline FloatLanes4 operator*(FloatLanes4 a, FloatLanes4 b) { return {_mm_mul_ps(a.v, b.v)}; }

#else   // no SSE2: the same four lanes as plain floats

struct FloatLanes4 {
    static constexpr int width = 4;
    float v[4];

    static FloatLanes4 splat(float x) { return {{x, x, x, x}}; }
    static FloatLanes4 multiples(float step, int first) {
        FloatLanes4 r;
        for (int j = 0; j < 4; ++j) r.v[j] = step * static_cast<float>(first + j);
        return r;
    }
    void store(float* out) const {
        for (int j = 0; j < 4; ++j) out[j] = v[j];
    }
};

template <typename F> FloatLanes4 eachFloatLane(FloatLanes4 a, FloatLanes4 b, F f) {
    return {{f(a.v[0], b.v[0]), f(a.v[1], b.v[1]), f(a.v[2], b.v[2]), f(a.v[3], b.v[3])}};
}
inline FloatLanes4 operator+(FloatLanes4 a, FloatLanes4 b) { return eachFloatLane(a, b, [](float x, float y) { return x + y; }); }
inline FloatLanes4 operator-(FloatLanes4 a, FloatLanes4 b) { return eachFloatLane(a, b, [](float x, float y) { return x - y; }); }
inline FloatLanes4 operator*(FloatLanes4 a, FloatLanes4 b) { return eachFloatLane(a, b, [](float x, float y) { return x * y; }); }

#endif
