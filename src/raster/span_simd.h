// The lane types the walk and the span are written over, and every SSE2
// operation the rasterisers use (the rest of raster/ names no intrinsic).
//
//   Lane1 / Lanes4        one or four 32-bit integer pixel lanes;
//   FloatLane1 / FloatLanes4   the same in single precision: the float depth,
//                         and the Bezier evaluation of the profile panel;
//   Mask1 / Mask4         the lanes a test passed;
//   Quad                  four attributes side by side (attribute i in lane
//                         i) along the edges and into the row, with the slope
//                         rules' divisions done four at a time.
//
// Only operations that behave exactly like their scalar twins get operators
// (+, -, &, |: all wrap modulo 2^32); comparisons are named functions that
// return masks. The scalar build (KALVORIA_SIMD=0) has Lane1 and a Quad of
// four plain integers only, and no SSE2 at all.
//
// `spanPath` chooses at run time which lane type the fillers run with; it
// starts as the build says. Tests and benchmarks switch it to compare the two.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include "maths/rounding.h"

#if KALVORIA_SIMD
#include <emmintrin.h>
#endif

// The lane operations are small and run once per pixel group: always inlined,
// so that the lanes stay in registers.
#if defined(__GNUC__)
#define RASTER_INLINE [[gnu::always_inline]] inline
#define RASTER_INLINE_LAMBDA __attribute__((always_inline))
#else
#define RASTER_INLINE inline
#define RASTER_INLINE_LAMBDA
#endif

// Two's complement arithmetic modulo 2^32, without signed overflow. Every
// walked value that may wrap goes through these.
RASTER_INLINE int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
RASTER_INLINE int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
RASTER_INLINE int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// a << n modulo 2^32 (a left shift of a negative value is a multiplication).
RASTER_INLINE int32_t wrapShiftLeft(int32_t a, int n) { return static_cast<int32_t>(static_cast<uint32_t>(a) << n); }

// Single precision to integer, to nearest, ties to even. A value outside the
// 32-bit range, or not a number, gives 0x80000000: what the SSE2 conversion
// gives by itself, and what the plain form spells out.
RASTER_INLINE int32_t roundToInt32(float value) {
#if KALVORIA_SIMD
    return _mm_cvtss_si32(_mm_set_ss(value));
#else
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(std::nearbyint(value));
#endif
}

enum class SpanPath : uint8_t { scalar, simd };
extern SpanPath spanPath;

// ---- one lane ----

struct Lane1 {
    static constexpr int width = 1;
    int32_t v;

    RASTER_INLINE static Lane1 splat(int32_t x) { return {x}; }
    static Lane1 load(const int32_t* p) { return {*p}; }
    static Lane1 load(const uint32_t* p) { return {static_cast<int32_t>(*p)}; }
};
using Mask1 = bool;

RASTER_INLINE Lane1 operator+(Lane1 a, Lane1 b) { return {wrapAdd(a.v, b.v)}; }
RASTER_INLINE Lane1 operator-(Lane1 a, Lane1 b) { return {wrapSub(a.v, b.v)}; }
RASTER_INLINE Lane1 operator&(Lane1 a, Lane1 b) { return {a.v & b.v}; }
RASTER_INLINE Lane1 operator|(Lane1 a, Lane1 b) { return {a.v | b.v}; }
template <int n> RASTER_INLINE Lane1 shiftLeft(Lane1 a) { return {wrapShiftLeft(a.v, n)}; }
// Arithmetic: floor(a / 2^n).
template <int n> RASTER_INLINE Lane1 shiftRight(Lane1 a) { return {a.v >> n}; }
RASTER_INLINE Mask1 lessThan(Lane1 a, Lane1 b) { return a.v < b.v; }
RASTER_INLINE Mask1 equalLanes(Lane1 a, Lane1 b) { return a.v == b.v; }
RASTER_INLINE bool anyLane(Mask1 m) { return m; }
RASTER_INLINE bool allLanes(Mask1 m) { return m; }
// x where the mask is set, 0 elsewhere.
RASTER_INLINE Lane1 keepLanes(Mask1 m, Lane1 x) { return {m ? x.v : 0}; }
RASTER_INLINE void storeLanes(int32_t* p, Lane1 x) { *p = x.v; }
RASTER_INLINE void storeLanes(uint32_t* p, Lane1 x) { *p = static_cast<uint32_t>(x.v); }
// x in the lanes of m, the stored word elsewhere (`old`, read before).
RASTER_INLINE void storeBlended(int32_t* p, Mask1 m, Lane1 x, Lane1 old) { *p = m ? x.v : old.v; }
RASTER_INLINE void storeBlended(uint32_t* p, Mask1 m, Lane1 x, Lane1 old) {
    *p = static_cast<uint32_t>(m ? x.v : old.v);
}
RASTER_INLINE Lane1 gather(const uint32_t* table, Lane1 index) { return {static_cast<int32_t>(table[index.v])}; }
RASTER_INLINE Lane1 gather(const uint8_t* table, Lane1 index) { return {table[index.v]}; }
RASTER_INLINE Lane1 gatherAround(const uint32_t* origin, Lane1 offset) { return gather(origin, offset); }
RASTER_INLINE int32_t saturateToByte(int32_t x) { return x < 0 ? 0 : x > 255 ? 255 : x; }
// top | R << 16 | G << 8 | B, each channel saturated to 0..255.
RASTER_INLINE Lane1 packPixel(Lane1 red, Lane1 green, Lane1 blue, uint32_t top) {
    uint32_t r = static_cast<uint32_t>(red.v), g = static_cast<uint32_t>(green.v), b = static_cast<uint32_t>(blue.v);
    // Channels nearly always lie in 0..255 already; only the others are clamped.
    if ((r | g | b) > 255u) {
        r = static_cast<uint32_t>(saturateToByte(red.v));
        g = static_cast<uint32_t>(saturateToByte(green.v));
        b = static_cast<uint32_t>(saturateToByte(blue.v));
    }
    return {static_cast<int32_t>(top | r << 16 | g << 8 | b)};
}
// Byte by byte, floor(a * b / 256): how two texels, or a texel and a colour, combine.
RASTER_INLINE Lane1 multiplyBytes(Lane1 a, Lane1 b) {
    uint32_t x = static_cast<uint32_t>(a.v), y = static_cast<uint32_t>(b.v), r = 0;
#pragma GCC unroll 4
    for (int shift = 0; shift < 32; shift += 8) r |= (((x >> shift) & 0xFFu) * ((y >> shift) & 0xFFu) >> 8) << shift;
    return {static_cast<int32_t>(r)};
}
// Byte by byte, (a + b + 1) / 2 rounded down: the trail fade's average.
RASTER_INLINE Lane1 averageBytes(Lane1 a, Lane1 b) {
    const uint32_t p = static_cast<uint32_t>(a.v), q = static_cast<uint32_t>(b.v);
    return {static_cast<int32_t>((p | q) - (((p ^ q) >> 1) & 0x7F7F7F7Fu))};
}
// Byte by byte, one less, a 0 staying 0.
RASTER_INLINE Lane1 decrementBytes(Lane1 a) {
    const uint32_t x = static_cast<uint32_t>(a.v);
    uint32_t r = 0;
#pragma GCC unroll 4
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t ch = (x >> shift) & 0xFFu;
        r |= (ch ? ch - 1 : 0) << shift;
    }
    return {static_cast<int32_t>(r)};
}

// The float depth of one pixel; the depth buffer holds its bits.
struct FloatLane1 {
    static constexpr int width = 1;
    float v;
    static FloatLane1 load(const int32_t* p) {
        FloatLane1 z;
        std::memcpy(&z.v, p, sizeof z.v);
        return z;
    }
    static FloatLane1 splat(float x) { return {x}; }
    // Lane k holds step * (first + k), one rounded product per lane.
    static FloatLane1 multiples(float step, int first) { return {step * static_cast<float>(first)}; }
    // Lane k holds value(k): values gathered from records, without a trip through memory.
    template <typename Value> static FloatLane1 generate(Value value) { return {value(0)}; }
    void store(float* out) const { out[0] = v; }
};
// Each rounded once, as in scalar code (the build allows no fused multiply-add).
RASTER_INLINE FloatLane1 operator+(FloatLane1 a, FloatLane1 b) { return {a.v + b.v}; }
RASTER_INLINE FloatLane1 operator-(FloatLane1 a, FloatLane1 b) { return {a.v - b.v}; }
RASTER_INLINE FloatLane1 operator*(FloatLane1 a, FloatLane1 b) { return {a.v * b.v}; }
RASTER_INLINE FloatLane1 operator/(FloatLane1 a, FloatLane1 b) { return {a.v / b.v}; }
// scale * m + offset formed in double and rounded by roundToInt16's rule: to
// nearest, ties to even, -32768 where no 16-bit integer is.
RASTER_INLINE Lane1 roundToInt16Lanes(FloatLane1 m, double scale, double offset) {
    return {roundToInt16(scale * static_cast<double>(m.v) + offset)};
}
RASTER_INLINE Lane1 clampLanes(Lane1 x, int32_t low, int32_t high) { return {x.v < low ? low : x.v > high ? high : x.v}; }
// False for a NaN: such a pixel is never drawn.
RASTER_INLINE Mask1 lessThan(FloatLane1 a, FloatLane1 b) { return a.v < b.v; }
RASTER_INLINE void storeLanes(int32_t* p, FloatLane1 z) { std::memcpy(p, &z.v, sizeof z.v); }
RASTER_INLINE void storeBlended(int32_t* p, Mask1 m, FloatLane1 z, FloatLane1 old) { storeLanes(p, m ? z : old); }

#if KALVORIA_SIMD

// ---- four lanes ----

struct Lanes4 {
    static constexpr int width = 4;
    __m128i v;

    static Lanes4 splat(int32_t x) { return {_mm_set1_epi32(x)}; }
    static Lanes4 load(const int32_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
    static Lanes4 load(const uint32_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
    // Lane k as one lane.
    Lane1 lane(int k) const {
        alignas(16) int32_t w[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(w), v);
        return {w[k]};
    }
};
struct Mask4 {
    __m128i v;   // all ones in a lane whose mask is set
};

RASTER_INLINE Lanes4 operator+(Lanes4 a, Lanes4 b) { return {_mm_add_epi32(a.v, b.v)}; }
RASTER_INLINE Lanes4 operator-(Lanes4 a, Lanes4 b) { return {_mm_sub_epi32(a.v, b.v)}; }
RASTER_INLINE Lanes4 operator&(Lanes4 a, Lanes4 b) { return {_mm_and_si128(a.v, b.v)}; }
RASTER_INLINE Lanes4 operator|(Lanes4 a, Lanes4 b) { return {_mm_or_si128(a.v, b.v)}; }
template <int n> RASTER_INLINE Lanes4 shiftLeft(Lanes4 a) { return {_mm_slli_epi32(a.v, n)}; }
template <int n> RASTER_INLINE Lanes4 shiftRight(Lanes4 a) { return {_mm_srai_epi32(a.v, n)}; }
RASTER_INLINE Mask4 lessThan(Lanes4 a, Lanes4 b) { return {_mm_cmplt_epi32(a.v, b.v)}; }
RASTER_INLINE Mask4 equalLanes(Lanes4 a, Lanes4 b) { return {_mm_cmpeq_epi32(a.v, b.v)}; }
RASTER_INLINE Mask4 operator&(Mask4 a, Mask4 b) { return {_mm_and_si128(a.v, b.v)}; }
RASTER_INLINE Mask4 allLanesSet() { return {_mm_set1_epi32(-1)}; }
// The lanes k < n set (every lane for n >= 4, none for n <= 0).
RASTER_INLINE Mask4 lanesBefore(int32_t n) { return {_mm_cmpgt_epi32(_mm_set1_epi32(n), _mm_setr_epi32(0, 1, 2, 3))}; }
RASTER_INLINE bool anyLane(Mask4 m) { return _mm_movemask_ps(_mm_castsi128_ps(m.v)) != 0; }
RASTER_INLINE bool allLanes(Mask4 m) { return _mm_movemask_ps(_mm_castsi128_ps(m.v)) == 0xF; }
RASTER_INLINE Lanes4 keepLanes(Mask4 m, Lanes4 x) { return {_mm_and_si128(m.v, x.v)}; }
RASTER_INLINE void storeLanes(int32_t* p, Lanes4 x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x.v); }
RASTER_INLINE void storeLanes(uint32_t* p, Lanes4 x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x.v); }
// For p on a 16-byte boundary: the aligned store, which the depth clear's
// run of stores takes faster than the unaligned form.
RASTER_INLINE void storeAlignedLanes(uint32_t* p, Lanes4 x) { _mm_store_si128(reinterpret_cast<__m128i*>(p), x.v); }
// SSE2's own masked store (maskmovdqu) bypasses the cache; a blend with the
// stored lanes writes the same values.
RASTER_INLINE __m128i blendBits(__m128i m, __m128i x, __m128i old) {
    return _mm_or_si128(_mm_and_si128(m, x), _mm_andnot_si128(m, old));
}
RASTER_INLINE void storeBlended(int32_t* p, Mask4 m, Lanes4 x, Lanes4 old) { storeLanes(p, Lanes4{blendBits(m.v, x.v, old.v)}); }
RASTER_INLINE void storeBlended(uint32_t* p, Mask4 m, Lanes4 x, Lanes4 old) {
    storeLanes(p, Lanes4{blendBits(m.v, x.v, old.v)});
}
// SSE2 has no gather: four scalar reads.
template <typename T, typename I>
RASTER_INLINE Lanes4 readFour(const T* table, I i0, I i1, I i2, I i3) {
    auto word = [table](I k) { return _mm_cvtsi32_si128(static_cast<int32_t>(table[k])); };
    const __m128i t01 = _mm_unpacklo_epi32(word(i0), word(i1));
    const __m128i t23 = _mm_unpacklo_epi32(word(i2), word(i3));
    return {_mm_unpacklo_epi64(t01, t23)};
}
// The four reads at the lanes of `index`, each taken as an I (uint32_t: an
// index into the table; int32_t: a signed offset from a pointer into it). The
// indices leave the register two to a 64-bit move where the target has them,
// one to a shuffle and a move otherwise.
template <typename I, typename T>
RASTER_INLINE Lanes4 readLanes(const T* table, __m128i i) {
#if defined(__x86_64__)
    // Two indices per 64-bit move. The high pair is shuffled into a register
    // of its own (pshufd): the compiler's other choice for it, movhlps, merges
    // into its target, so that each group would wait for that register's last
    // use, the reads of the group before, and a row's groups would run in turn.
    const uint64_t i01 = static_cast<uint64_t>(_mm_cvtsi128_si64(i));
    const uint64_t i23 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_shuffle_epi32(i, 0xEE)));
    auto low = [](uint64_t pair) { return static_cast<I>(static_cast<uint32_t>(pair)); };
    auto high = [](uint64_t pair) { return static_cast<I>(static_cast<uint32_t>(pair >> 32)); };
    return readFour(table, low(i01), high(i01), low(i23), high(i23));
#else
    auto lane = [i](auto shuffled) { return static_cast<I>(_mm_cvtsi128_si32(shuffled)); };
    return readFour(table, lane(i), lane(_mm_shuffle_epi32(i, 0x55)), lane(_mm_shuffle_epi32(i, 0xAA)),
                    lane(_mm_shuffle_epi32(i, 0xFF)));
#endif
}
template <typename T>
RASTER_INLINE Lanes4 gather(const T* table, Lanes4 index) {
    return readLanes<uint32_t>(table, index.v);
}
// The words at signed offsets from `origin`, a pointer into a table.
RASTER_INLINE Lanes4 gatherAround(const uint32_t* origin, Lanes4 offset) { return readLanes<int32_t>(origin, offset.v); }
// Each lane as two signed 16-bit words, low half and high half: lane k of
// low and of high, each saturated to -32768..32767.
RASTER_INLINE Lanes4 saturatedWordPairs(Lanes4 low, Lanes4 high) {
    return {_mm_unpacklo_epi16(_mm_packs_epi32(low.v, low.v), _mm_packs_epi32(high.v, high.v))};
}
// The 16-bit words of a and b added, each modulo 2^16.
RASTER_INLINE Lanes4 addWords(Lanes4 a, Lanes4 b) { return {_mm_add_epi16(a.v, b.v)}; }
// The lesser and the greater of each pair of signed 16-bit words.
RASTER_INLINE Lanes4 minWords(Lanes4 a, Lanes4 b) { return {_mm_min_epi16(a.v, b.v)}; }
RASTER_INLINE Lanes4 maxWords(Lanes4 a, Lanes4 b) { return {_mm_max_epi16(a.v, b.v)}; }
// Each signed 16-bit word clamped to low..high.
template <int16_t low, int16_t high>
RASTER_INLINE Lanes4 clampWords(Lanes4 a) {
    static_assert(low <= high);
    return {_mm_min_epi16(_mm_max_epi16(a.v, _mm_set1_epi16(low)), _mm_set1_epi16(high))};
}
// low word + high word * highFactor in every lane, the words signed.
template <int16_t highFactor>
RASTER_INLINE Lanes4 weightedWordSum(Lanes4 a) {
    return {_mm_madd_epi16(a.v, _mm_set1_epi32(1 | static_cast<int32_t>(highFactor) << 16))};
}
RASTER_INLINE Lanes4 packPixel(Lanes4 red, Lanes4 green, Lanes4 blue, uint32_t top) {
    // Narrow 32 -> 16 bits (signed saturation) -> 8 bits (unsigned saturation):
    // together a clamp to 0..255. The 16-bit words are paired before the
    // narrowing, so that one interleave of 16-bit words finishes the pixels.
    __m128i topWords = _mm_set1_epi32(static_cast<int32_t>(top >> 24));
    __m128i br = _mm_packs_epi32(blue.v, red.v);       // b0..b3 r0..r3
    __m128i gt = _mm_packs_epi32(green.v, topWords);   // g0..g3 t t t t
    __m128i bytes = _mm_packus_epi16(_mm_unpacklo_epi16(br, gt), _mm_unpackhi_epi16(br, gt));
    // bytes = b0 g0 b1 g1 b2 g2 b3 g3 r0 t r1 t r2 t r3 t
    return {_mm_unpacklo_epi16(bytes, _mm_srli_si128(bytes, 8))};   // b0 g0 r0 t b1 g1 r1 t ...
}
// The bytes of a widened to a * 256 and those of b to b: the high half of
// their 16-bit product is floor(a * b / 256) (at most 254) in one step.
RASTER_INLINE Lanes4 multiplyBytes(Lanes4 a, Lanes4 b) {
    __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, a.v), _mm_unpacklo_epi8(b.v, zero));
    __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, a.v), _mm_unpackhi_epi8(b.v, zero));
    return {_mm_packus_epi16(lo, hi)};
}
RASTER_INLINE Lanes4 averageBytes(Lanes4 a, Lanes4 b) { return {_mm_avg_epu8(a.v, b.v)}; }
RASTER_INLINE Lanes4 decrementBytes(Lanes4 a) { return {_mm_subs_epu8(a.v, _mm_set1_epi8(1))}; }

struct FloatLanes4 {
    static constexpr int width = 4;
    __m128 v;
    static FloatLanes4 load(const int32_t* p) { return {_mm_loadu_ps(reinterpret_cast<const float*>(p))}; }
    static FloatLanes4 splat(float x) { return {_mm_set1_ps(x)}; }
    // low[0], low[1], high[0], high[1].
    static FloatLanes4 twoPairs(const float* low, const float* high) {
        return {_mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(low)),
                             reinterpret_cast<const __m64*>(high))};
    }
    static FloatLanes4 multiples(float step, int first) {
        const float f = static_cast<float>(first);
        return {_mm_mul_ps(_mm_set1_ps(step), _mm_setr_ps(f, f + 1.0f, f + 2.0f, f + 3.0f))};
    }
    template <typename Value> static FloatLanes4 generate(Value value) {
        return {_mm_setr_ps(value(0), value(1), value(2), value(3))};
    }
    // out need not be aligned.
    void store(float* out) const { _mm_storeu_ps(out, v); }
    FloatLane1 lane(int k) const {
        alignas(16) float w[4];
        _mm_store_ps(w, v);
        return {w[k]};
    }
};
// An ordered comparison: a NaN lane fails, as in the one-lane test.
RASTER_INLINE Mask4 lessThan(FloatLanes4 a, FloatLanes4 b) { return {_mm_castps_si128(_mm_cmplt_ps(a.v, b.v))}; }
RASTER_INLINE void storeLanes(int32_t* p, FloatLanes4 z) { _mm_storeu_ps(reinterpret_cast<float*>(p), z.v); }
RASTER_INLINE void storeBlended(int32_t* p, Mask4 m, FloatLanes4 z, FloatLanes4 old) {
    storeLanes(p, Lanes4{blendBits(m.v, _mm_castps_si128(z.v), _mm_castps_si128(old.v))});
}
// Single precision in every lane: start + k * slope in lane k (one product
// and one sum each), and 4 * slope, the advance from one group to the next.
RASTER_INLINE FloatLanes4 rampFloat(float start, float slope) {
    return {_mm_add_ps(_mm_set1_ps(start), _mm_mul_ps(_mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f), _mm_set1_ps(slope)))};
}
RASTER_INLINE FloatLanes4 strideFloat(float slope) { return {_mm_set1_ps(4.0f * slope)}; }
RASTER_INLINE FloatLanes4 operator+(FloatLanes4 a, FloatLanes4 b) { return {_mm_add_ps(a.v, b.v)}; }
RASTER_INLINE FloatLanes4 operator-(FloatLanes4 a, FloatLanes4 b) { return {_mm_sub_ps(a.v, b.v)}; }
RASTER_INLINE FloatLanes4 operator*(FloatLanes4 a, FloatLanes4 b) { return {_mm_mul_ps(a.v, b.v)}; }
RASTER_INLINE FloatLanes4 operator/(FloatLanes4 a, FloatLanes4 b) { return {_mm_div_ps(a.v, b.v)}; }
// -32768 in the lanes of r outside -32768..32767. The conversions give
// 0x80000000 for NaN and for what has no 32-bit integer.
RASTER_INLINE Lanes4 int16OrLowest(__m128i r) {
    const __m128i outside = _mm_or_si128(_mm_cmplt_epi32(r, _mm_set1_epi32(-32768)), _mm_cmpgt_epi32(r, _mm_set1_epi32(32767)));
    return {blendBits(outside, _mm_set1_epi32(-32768), r)};
}
// scale * m + offset formed in double and rounded to a 32-bit integer (0x80000000 where none is).
RASTER_INLINE __m128i roundedLanes(FloatLanes4 m, double scale, double offset) {
    const __m128d k = _mm_set1_pd(scale), c = _mm_set1_pd(offset);
    auto rounded = [&](__m128 two) { return _mm_cvtpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(two), k), c)); };
    return _mm_unpacklo_epi64(rounded(m.v), rounded(_mm_movehl_ps(m.v, m.v)));
}
RASTER_INLINE Lanes4 roundToInt16Lanes(FloatLanes4 m, double scale, double offset) {
    return int16OrLowest(roundedLanes(m, scale, offset));
}
// clampLanes(roundToInt16Lanes(m, scale, offset), low, high) of the lanes of
// a and then of b as 16-bit words (lane k holds words 2k and 2k + 1 of that
// sequence, low and high), for 0 <= low <= high: what rounds beyond 16 bits
// becomes -32768 and so low, which a value below -32768 reaches by saturating
// to it, and one above 32767 by being taken as 0 first.
template <int16_t low, int16_t high>
RASTER_INLINE Lanes4 clampedInt16Words(FloatLanes4 a, FloatLanes4 b, double scale, double offset) {
    static_assert(0 <= low && low <= high);
    auto belowTop = [&](FloatLanes4 m) {
        const __m128i r = roundedLanes(m, scale, offset);
        return _mm_andnot_si128(_mm_cmpgt_epi32(r, _mm_set1_epi32(32767)), r);
    };
    return clampWords<low, high>(Lanes4{_mm_packs_epi32(belowTop(a), belowTop(b))});
}
// Each lane rounded by roundToInt16's rule, as it stands.
RASTER_INLINE Lanes4 roundToInt16Lanes(FloatLanes4 m) { return int16OrLowest(_mm_cvtps_epi32(m.v)); }
// The four lanes, each within -32768..32767, as four 16-bit words.
RASTER_INLINE void storeWords(int16_t* p, Lanes4 x) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(x.v, x.v));
}
RASTER_INLINE Lanes4 clampLanes(Lanes4 x, int32_t low, int32_t high) {
    const __m128i l = _mm_set1_epi32(low), h = _mm_set1_epi32(high);
    const __m128i raised = blendBits(_mm_cmplt_epi32(x.v, l), l, x.v);
    return {blendBits(_mm_cmpgt_epi32(raised, h), h, raised)};
}

// ---- four attributes side by side ----

struct Quad {
    __m128i v;
};
RASTER_INLINE Quad operator+(Quad a, Quad b) { return {_mm_add_epi32(a.v, b.v)}; }
RASTER_INLINE Quad operator-(Quad a, Quad b) { return {_mm_sub_epi32(a.v, b.v)}; }
RASTER_INLINE Quad zeroQuad() { return {_mm_setzero_si128()}; }
RASTER_INLINE Quad quadOf(int32_t a, int32_t b, int32_t c, int32_t d) { return {_mm_setr_epi32(a, b, c, d)}; }
// The same from four values read apart, kept as four reads: the compiler would
// merge adjacent ones into one wide read, which waits on words just stored one by one.
RASTER_INLINE Quad quadOfReads(int32_t a, int32_t b, int32_t c, int32_t d) {
    return {_mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)),
                               _mm_unpacklo_epi32(_mm_cvtsi32_si128(c), _mm_cvtsi32_si128(d)))};
}
RASTER_INLINE int32_t quadLane(Quad q, int i) {
    alignas(16) int32_t w[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(w), q.v);
    return w[i];
}
// Four 16-bit words sign-extended, and the same times 256 (their 24.8 value).
RASTER_INLINE Quad quadOfWords(const int16_t (&w)[4]) {
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w));
    return {_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16)};
}
RASTER_INLINE Quad fixedQuadOfWords(const int16_t (&w)[4]) {
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w));
    return {_mm_srai_epi32(_mm_unpacklo_epi16(_mm_setzero_si128(), x), 8)};
}
// to - from of four 16-bit words, formed in 16 bits and sign-extended.
RASTER_INLINE Quad wordDeltas(const int16_t (&from)[4], const int16_t (&to)[4]) {
    const __m128i d = _mm_sub_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(to)),
                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)));
    return {_mm_srai_epi32(_mm_unpacklo_epi16(d, d), 16)};
}
// The same with word K of the difference replaced by the low 16 bits of `delta`.
template <int K>
RASTER_INLINE Quad wordDeltasWithLane(const int16_t (&from)[4], const int16_t (&to)[4], int32_t delta) {
    __m128i d = _mm_sub_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(to)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)));
    d = _mm_insert_epi16(d, delta, K);
    return {_mm_srai_epi32(_mm_unpacklo_epi16(d, d), 16)};
}
template <int n> RASTER_INLINE Quad shiftLeft(Quad a) { return {_mm_slli_epi32(a.v, n)}; }
template <int n> RASTER_INLINE Quad shiftRight(Quad a) { return {_mm_srai_epi32(a.v, n)}; }
// The lanes whose bit is set in Bits with their low n bits cleared, the others as they are.
template <uint32_t Bits, int n>
RASTER_INLINE Quad clearLowBits(Quad a) {
    constexpr auto mask = [](int i) { return Bits >> i & 1u ? static_cast<int32_t>(~0u << n) : -1; };
    return {_mm_and_si128(a.v, _mm_setr_epi32(mask(0), mask(1), mask(2), mask(3)))};
}
// Lanes whose bit is set in Bits from a, the others from b.
template <uint32_t Bits>
RASTER_INLINE Quad chooseLanes(Quad a, Quad b) {
    // The low lane apart from the others: one move of that lane (movss).
    auto lowLaneOf = [](__m128i low, __m128i rest) {
        return Quad{_mm_castps_si128(_mm_move_ss(_mm_castsi128_ps(rest), _mm_castsi128_ps(low)))};
    };
    if constexpr (Bits == 0b1110) {
        return lowLaneOf(b.v, a.v);
    } else if constexpr (Bits == 0b0001) {
        return lowLaneOf(a.v, b.v);
    } else {
        auto lane = [](int i) { return Bits >> i & 1u ? -1 : 0; };
        return {blendBits(_mm_setr_epi32(lane(0), lane(1), lane(2), lane(3)), a.v, b.v)};
    }
}
// a * b modulo 2^32 in every lane, from SSE2's 32 x 32 -> 64-bit products.
RASTER_INLINE Quad wrapMul(Quad a, int32_t b) {
    const __m128i m = _mm_set1_epi32(b);
    const __m128i even = _mm_mul_epu32(a.v, m), odd = _mm_mul_epu32(_mm_srli_si128(a.v, 4), m);
    return {_mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08))};
}
// n / d truncated toward zero for |n| <= 2^23 and d a non-zero 16-bit value,
// in single precision: n and d are exact there, and the rounded quotient lies
// within |n / d| * 2^-24 <= 1 / (2 |d|) of n / d, nearer than any integer the
// exact quotient is not (those lie at least 1 / |d| away), so it truncates to
// the same integer.
RASTER_INLINE Quad truncatedSmallQuotients(Quad n, int16_t d) {
    return {_mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n.v), _mm_set1_ps(static_cast<float>(d))))};
}
// truncatedSmallQuotients with lane R's numerator taken as 1 (n's lane R must
// be 0): the same division gives `reciprocal` = 1 / d, single precision
// correctly rounded, and lane R 1 / d truncated.
template <int R>
RASTER_INLINE Quad truncatedSmallQuotientsAndReciprocal(Quad n, int16_t d, float& reciprocal) {
    const __m128 one = _mm_castsi128_ps(_mm_setr_epi32(R == 0 ? 0x3F800000 : 0, R == 1 ? 0x3F800000 : 0,
                                                       R == 2 ? 0x3F800000 : 0, R == 3 ? 0x3F800000 : 0));
    const __m128 q = _mm_div_ps(_mm_or_ps(_mm_cvtepi32_ps(n.v), one), _mm_set1_ps(static_cast<float>(d)));
    reciprocal = _mm_cvtss_f32(_mm_shuffle_ps(q, q, R * 0x55));
    return {_mm_cvttps_epi32(q)};
}
// n / d truncated toward zero for any 32-bit n and 0 < d < 2^16. In double
// precision the rounded quotient lies within 2^-22 / d of n / d, nearer than
// any integer it is not. Short rows multiply by a reciprocal instead, which is
// quicker to reach: reciprocal[d] exceeds 1 / d by a factor 1 + e,
// 2^-52 < e < 2^-49, so that n * reciprocal[d], even rounded, lies on the far
// side of n / d from zero by less than 2^-17 / d and truncates to the same
// integer (an exact quotient stays at or just beyond itself).
constexpr int32_t reciprocalWidths = 512;
inline constexpr auto spanReciprocals = [] {
    struct {
        double of[reciprocalWidths];
    } r{};
    for (int32_t d = 1; d < reciprocalWidths; ++d) r.of[d] = 1.0 / d * (1.0 + 0x1p-50);
    return r;
}();
// Without HighLanes, lanes 2 and 3 (which then hold no attribute) are 0.
template <bool HighLanes = true>
RASTER_INLINE Quad truncatedQuotients(Quad n, int32_t d) {
    const __m128d low = _mm_cvtepi32_pd(n.v), high = _mm_cvtepi32_pd(_mm_unpackhi_epi64(n.v, n.v));
    __m128d qLow, qHigh;
    if (d < reciprocalWidths) {
        const __m128d r = _mm_set1_pd(spanReciprocals.of[d]);
        qLow = _mm_mul_pd(low, r);
        qHigh = _mm_mul_pd(high, r);
    } else {
        const __m128d divisor = _mm_set1_pd(static_cast<double>(d));
        qLow = _mm_div_pd(low, divisor);
        qHigh = _mm_div_pd(high, divisor);
    }
    if constexpr (!HighLanes) return {_mm_cvttpd_epi32(qLow)};
    return {_mm_unpacklo_epi64(_mm_cvttpd_epi32(qLow), _mm_cvttpd_epi32(qHigh))};
}
// roundToInt32(float(n) * factor), roundToInt32(float(n) / divisor) and
// roundToInt32((float(b) - float(a)) / divisor) in every lane.
RASTER_INLINE Quad roundedProducts(Quad n, float factor) {
    return {_mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(n.v), _mm_set1_ps(factor)))};
}
RASTER_INLINE Quad roundedQuotients(Quad n, float divisor) {
    return {_mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n.v), _mm_set1_ps(divisor)))};
}
RASTER_INLINE Quad roundedFloatDifferenceQuotients(Quad a, Quad b, float divisor) {
    return {_mm_cvtps_epi32(_mm_div_ps(_mm_sub_ps(_mm_cvtepi32_ps(b.v), _mm_cvtepi32_ps(a.v)), _mm_set1_ps(divisor)))};
}
// The lanes of four attributes for four pixels from their starts and slopes
// side by side: pixel k of attribute i is start_i + k * slope_i, formed side by
// side and transposed into one register per attribute.
RASTER_INLINE void quadLanes(Quad start, Quad slope, Lanes4* lanes) {
    const __m128i d = slope.v;
    const __m128i p0 = start.v, p1 = _mm_add_epi32(p0, d), p2 = _mm_add_epi32(p1, d), p3 = _mm_add_epi32(p2, d);
    const __m128i t0 = _mm_unpacklo_epi32(p0, p1), t1 = _mm_unpacklo_epi32(p2, p3);   // a0 a1 b0 b1, a2 a3 b2 b3
    const __m128i t2 = _mm_unpackhi_epi32(p0, p1), t3 = _mm_unpackhi_epi32(p2, p3);   // c0 c1 d0 d1, c2 c3 d2 d3
    lanes[0] = {_mm_unpacklo_epi64(t0, t1)};
    lanes[1] = {_mm_unpackhi_epi64(t0, t1)};
    lanes[2] = {_mm_unpacklo_epi64(t2, t3)};
    lanes[3] = {_mm_unpackhi_epi64(t2, t3)};
}
// stride_i = 4 * slope_i in every lane: the step from one group to the next.
RASTER_INLINE void quadStrides(Quad slope, Lanes4* stride) {
    const __m128i d4 = _mm_slli_epi32(slope.v, 2);   // 4 * slope modulo 2^32
    stride[0] = {_mm_shuffle_epi32(d4, 0x00)};
    stride[1] = {_mm_shuffle_epi32(d4, 0x55)};
    stride[2] = {_mm_shuffle_epi32(d4, 0xAA)};
    stride[3] = {_mm_shuffle_epi32(d4, 0xFF)};
}

#else   // the scalar build: one lane, and four attributes as four integers

struct Quad {
    int32_t v[4];
};
template <typename F> RASTER_INLINE Quad eachLane(F f) { return {{f(0), f(1), f(2), f(3)}}; }
RASTER_INLINE Quad operator+(Quad a, Quad b) { return eachLane([&](int i) { return wrapAdd(a.v[i], b.v[i]); }); }
RASTER_INLINE Quad operator-(Quad a, Quad b) { return eachLane([&](int i) { return wrapSub(a.v[i], b.v[i]); }); }
RASTER_INLINE Quad zeroQuad() { return {{0, 0, 0, 0}}; }
RASTER_INLINE Quad quadOf(int32_t a, int32_t b, int32_t c, int32_t d) { return {{a, b, c, d}}; }
RASTER_INLINE Quad quadOfReads(int32_t a, int32_t b, int32_t c, int32_t d) { return {{a, b, c, d}}; }
RASTER_INLINE int32_t quadLane(Quad q, int i) { return q.v[i]; }
RASTER_INLINE Quad quadOfWords(const int16_t (&w)[4]) { return eachLane([&](int i) { return int32_t{w[i]}; }); }
RASTER_INLINE Quad fixedQuadOfWords(const int16_t (&w)[4]) { return eachLane([&](int i) { return wrapShiftLeft(w[i], 8); }); }
RASTER_INLINE Quad wordDeltas(const int16_t (&from)[4], const int16_t (&to)[4]) {
    return eachLane([&](int i) { return int32_t{static_cast<int16_t>(to[i] - from[i])}; });
}
template <int K>
RASTER_INLINE Quad wordDeltasWithLane(const int16_t (&from)[4], const int16_t (&to)[4], int32_t delta) {
    return eachLane([&](int i) { return int32_t{static_cast<int16_t>(i == K ? delta : to[i] - from[i])}; });
}
template <int n> RASTER_INLINE Quad shiftLeft(Quad a) { return eachLane([&](int i) { return wrapShiftLeft(a.v[i], n); }); }
template <int n> RASTER_INLINE Quad shiftRight(Quad a) { return eachLane([&](int i) { return a.v[i] >> n; }); }
template <uint32_t Bits> RASTER_INLINE Quad chooseLanes(Quad a, Quad b) {
    return eachLane([&](int i) { return Bits >> i & 1u ? a.v[i] : b.v[i]; });
}
template <uint32_t Bits, int n>
RASTER_INLINE Quad clearLowBits(Quad a) {
    return eachLane([&](int i) {
        return Bits >> i & 1u ? static_cast<int32_t>(static_cast<uint32_t>(a.v[i]) & ~0u << n) : a.v[i];
    });
}
RASTER_INLINE Quad wrapMul(Quad a, int32_t b) { return eachLane([&](int i) { return wrapMul(a.v[i], b); }); }
// The plain divisions that the four-lane forms reproduce exactly.
RASTER_INLINE Quad truncatedSmallQuotients(Quad n, int16_t d) { return eachLane([&](int i) { return n.v[i] / d; }); }
template <int R>
RASTER_INLINE Quad truncatedSmallQuotientsAndReciprocal(Quad n, int16_t d, float& reciprocal) {
    reciprocal = 1.0f / static_cast<float>(d);
    return eachLane([&](int i) { return (i == R ? 1 : n.v[i]) / d; });
}
template <bool HighLanes = true>
RASTER_INLINE Quad truncatedQuotients(Quad n, int32_t d) {
    return eachLane([&](int i) { return HighLanes || i < 2 ? n.v[i] / d : 0; });
}
RASTER_INLINE Quad roundedProducts(Quad n, float factor) {
    return eachLane([&](int i) { return roundToInt32(static_cast<float>(n.v[i]) * factor); });
}
RASTER_INLINE Quad roundedQuotients(Quad n, float divisor) {
    return eachLane([&](int i) { return roundToInt32(static_cast<float>(n.v[i]) / divisor); });
}
RASTER_INLINE Quad roundedFloatDifferenceQuotients(Quad a, Quad b, float divisor) {
    return eachLane(
        [&](int i) { return roundToInt32((static_cast<float>(b.v[i]) - static_cast<float>(a.v[i])) / divisor); });
}

#endif

// The one-lane values of four attributes: lane i of the start, stepping by lane i of the slope.
RASTER_INLINE void quadLanes(Quad start, Quad, Lane1* lanes) {
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) lanes[i] = {quadLane(start, i)};
}
RASTER_INLINE void quadStrides(Quad slope, Lane1* stride) {
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) stride[i] = {quadLane(slope, i)};
}
