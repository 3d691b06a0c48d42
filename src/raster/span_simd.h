// Lane types for the triangle spans: four 32-bit lanes in an SSE2 register,
// and the one-lane twin that the scalar spans and the tails of the four-wide
// spans use.
//
// A span's pixel is written once, as a template over the lane type, and run
// four-wide for groups and one-wide for the rest (fixed_point.h, runSpan).
// Only operations that behave exactly like their scalar twins get operators
// (+, -, &, |: all wrap modulo 2^32); comparisons are named functions that
// return masks, and a masked store writes the lanes whose mask is set.
// Anything SSE2 lacks is emulated here and nowhere else. Without SSE2 (a
// non-x86 build) the four-lane type falls back to four plain integers.
//
// `spanPath` chooses, at run time, which of the two spans every filler hands
// its rows to; it starts as the build's KALVORIA_SIMD says. Tests and
// benchmarks switch it to compare the two.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Two's complement arithmetic modulo 2^32, without signed overflow. Every
// walked value that may wrap goes through these.
inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// a << n modulo 2^32 (a left shift of a negative value is a multiplication).
inline int32_t wrapShiftLeft(int32_t a, int n) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << n);
}

// Single precision to integer, to nearest, ties to even. A value outside the
// 32-bit range, or not a number, gives 0x80000000: what the SSE2 conversion
// gives by itself, and what the plain form spells out.
inline int32_t roundToInt32(float value) {
#if defined(__SSE2__)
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

    static Lane1 splat(int32_t x) { return {x}; }
    // start + k * slope for the lanes k = 0 .. width-1, and the advance from one group to the next.
    static Lane1 ramp(int32_t start, int32_t) { return {start}; }
    static Lane1 stride(int32_t slope) { return {slope}; }
    static Lane1 load(const int32_t* p) { return {*p}; }
    static Lane1 load(const uint32_t* p) { return {static_cast<int32_t>(*p)}; }
    int32_t first() const { return v; }
};
using Mask1 = bool;

inline Lane1 operator+(Lane1 a, Lane1 b) { return {wrapAdd(a.v, b.v)}; }
inline Lane1 operator-(Lane1 a, Lane1 b) { return {wrapSub(a.v, b.v)}; }
inline Lane1 operator&(Lane1 a, Lane1 b) { return {a.v & b.v}; }
inline Lane1 operator|(Lane1 a, Lane1 b) { return {a.v | b.v}; }
template <int n> Lane1 shiftLeft(Lane1 a) { return {wrapShiftLeft(a.v, n)}; }
// Arithmetic: floor(a / 2^n).
template <int n> Lane1 shiftRight(Lane1 a) { return {a.v >> n}; }
inline Mask1 lessThan(Lane1 a, Lane1 b) { return a.v < b.v; }
inline bool anyLane(Mask1 m) { return m; }
inline bool allLanes(Mask1 m) { return m; }
inline void storeLanes(int32_t* p, Lane1 x) { *p = x.v; }
inline void storeLanes(uint32_t* p, Lane1 x) { *p = static_cast<uint32_t>(x.v); }
inline void storeMasked(int32_t* p, Mask1 m, Lane1 x) {
    if (m) *p = x.v;
}
inline void storeMasked(uint32_t* p, Mask1 m, Lane1 x) {
    if (m) *p = static_cast<uint32_t>(x.v);
}
inline Lane1 gather(const uint32_t* table, Lane1 index) { return {static_cast<int32_t>(table[index.v])}; }
inline int32_t saturateToByte(int32_t x) { return x < 0 ? 0 : x > 255 ? 255 : x; }
// top | R << 16 | G << 8 | B, each channel saturated to 0..255.
inline Lane1 packPixel(Lane1 red, Lane1 green, Lane1 blue, uint32_t top) {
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
inline Lane1 multiplyBytes(Lane1 a, Lane1 b) {
    uint32_t x = static_cast<uint32_t>(a.v), y = static_cast<uint32_t>(b.v), r = 0;
#pragma GCC unroll 4
    for (int shift = 0; shift < 32; shift += 8)
        r |= (((x >> shift) & 0xFFu) * ((y >> shift) & 0xFFu) >> 8) << shift;
    return {static_cast<int32_t>(r)};
}

// ---- four lanes ----

#if defined(__SSE2__)

struct Lanes4 {
    static constexpr int width = 4;
    __m128i v;

    static Lanes4 splat(int32_t x) { return {_mm_set1_epi32(x)}; }
    static Lanes4 ramp(int32_t start, int32_t slope) {
        int32_t s1 = wrapAdd(start, slope), s2 = wrapAdd(s1, slope), s3 = wrapAdd(s2, slope);
        return {_mm_set_epi32(s3, s2, s1, start)};
    }
    static Lanes4 stride(int32_t slope) { return splat(wrapMul(slope, 4)); }
    static Lanes4 load(const int32_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
    static Lanes4 load(const uint32_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
    int32_t first() const { return _mm_cvtsi128_si32(v); }
};
struct Mask4 {
    __m128i v;   // all ones in a lane whose mask is set
};

inline Lanes4 operator+(Lanes4 a, Lanes4 b) { return {_mm_add_epi32(a.v, b.v)}; }
inline Lanes4 operator-(Lanes4 a, Lanes4 b) { return {_mm_sub_epi32(a.v, b.v)}; }
inline Lanes4 operator&(Lanes4 a, Lanes4 b) { return {_mm_and_si128(a.v, b.v)}; }
inline Lanes4 operator|(Lanes4 a, Lanes4 b) { return {_mm_or_si128(a.v, b.v)}; }
template <int n> Lanes4 shiftLeft(Lanes4 a) { return {_mm_slli_epi32(a.v, n)}; }
template <int n> Lanes4 shiftRight(Lanes4 a) { return {_mm_srai_epi32(a.v, n)}; }
inline Mask4 lessThan(Lanes4 a, Lanes4 b) { return {_mm_cmplt_epi32(a.v, b.v)}; }
inline Mask4 operator&(Mask4 a, Mask4 b) { return {_mm_and_si128(a.v, b.v)}; }
// The lanes k < n set (every lane for n >= 4, none for n <= 0).
inline Mask4 lanesBefore(int32_t n) { return {_mm_cmpgt_epi32(_mm_set1_epi32(n), _mm_setr_epi32(0, 1, 2, 3))}; }
// The lanes k >= n set (every lane for n <= 0, none for n >= 4).
inline Mask4 lanesFrom(int32_t n) { return {_mm_cmpgt_epi32(_mm_setr_epi32(1, 2, 3, 4), _mm_set1_epi32(n))}; }
inline bool anyLane(Mask4 m) { return _mm_movemask_ps(_mm_castsi128_ps(m.v)) != 0; }
inline bool allLanes(Mask4 m) { return _mm_movemask_ps(_mm_castsi128_ps(m.v)) == 0xF; }
inline void storeLanes(int32_t* p, Lanes4 x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x.v); }
inline void storeLanes(uint32_t* p, Lanes4 x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x.v); }
// SSE2's own masked store (maskmovdqu) bypasses the cache; a blend with the
// stored lanes writes the same values.
inline __m128i blendLanes(Mask4 m, __m128i x, __m128i old) {
    return _mm_or_si128(_mm_and_si128(m.v, x), _mm_andnot_si128(m.v, old));
}
inline void storeMasked(int32_t* p, Mask4 m, Lanes4 x) {
    __m128i* q = reinterpret_cast<__m128i*>(p);
    // A group whose four lanes all pass (the common case inside a face) needs no blend.
    if (_mm_movemask_ps(_mm_castsi128_ps(m.v)) == 0xF) {
        _mm_storeu_si128(q, x.v);
        return;
    }
    _mm_storeu_si128(q, blendLanes(m, x.v, _mm_loadu_si128(q)));
}
inline void storeMasked(uint32_t* p, Mask4 m, Lanes4 x) {
    storeMasked(reinterpret_cast<int32_t*>(p), m, x);
}
// Lanes and group strides of four attributes at once, as Lanes4::ramp and
// Lanes4::stride give them one by one: the four pixels' values are formed
// side by side (start, start + slope, ...) and transposed into one register
// per attribute. Here the four starts and slopes come side by side in one
// register each, attribute i in lane i.
inline void rampFourAttributes(__m128i s, __m128i d, Lanes4 (&lanes)[4], Lanes4 (&stride)[4]) {
    const __m128i p0 = s, p1 = _mm_add_epi32(p0, d), p2 = _mm_add_epi32(p1, d), p3 = _mm_add_epi32(p2, d);
    const __m128i t0 = _mm_unpacklo_epi32(p0, p1), t1 = _mm_unpacklo_epi32(p2, p3);   // a0 a1 b0 b1, a2 a3 b2 b3
    const __m128i t2 = _mm_unpackhi_epi32(p0, p1), t3 = _mm_unpackhi_epi32(p2, p3);   // c0 c1 d0 d1, c2 c3 d2 d3
    lanes[0] = {_mm_unpacklo_epi64(t0, t1)};
    lanes[1] = {_mm_unpackhi_epi64(t0, t1)};
    lanes[2] = {_mm_unpacklo_epi64(t2, t3)};
    lanes[3] = {_mm_unpackhi_epi64(t2, t3)};
    const __m128i d4 = _mm_slli_epi32(d, 2);   // 4 * slope modulo 2^32
    stride[0] = {_mm_shuffle_epi32(d4, 0x00)};
    stride[1] = {_mm_shuffle_epi32(d4, 0x55)};
    stride[2] = {_mm_shuffle_epi32(d4, 0xAA)};
    stride[3] = {_mm_shuffle_epi32(d4, 0xFF)};
}
// The same from four starts and slopes in memory.
inline void rampFourAttributes(const int32_t (&start)[4], const int32_t (&slope)[4], Lanes4 (&lanes)[4],
                               Lanes4 (&stride)[4]) {
    // Built from the four values rather than loaded: they were just stored one
    // by one, and a 16-byte load of four 4-byte stores waits for all of them
    // to reach the cache instead of being forwarded.
    rampFourAttributes(_mm_set_epi32(start[3], start[2], start[1], start[0]),
                       _mm_set_epi32(slope[3], slope[2], slope[1], slope[0]), lanes, stride);
}
// SSE2 has no gather: four scalar reads. The indices leave the register by
// shuffles and moves, not through memory, which would stall the reads behind
// a store.
inline Lanes4 gather(const uint32_t* table, Lanes4 index) {
    const __m128i i = index.v;
#if defined(__x86_64__)
    // Two indices per 64-bit move.
    const uint64_t i01 = static_cast<uint64_t>(_mm_cvtsi128_si64(i));
    const uint64_t i23 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(i, i)));
    const uint32_t i0 = static_cast<uint32_t>(i01), i1 = static_cast<uint32_t>(i01 >> 32);
    const uint32_t i2 = static_cast<uint32_t>(i23), i3 = static_cast<uint32_t>(i23 >> 32);
#else
    const uint32_t i0 = static_cast<uint32_t>(_mm_cvtsi128_si32(i));
    const uint32_t i1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(i, 0x55)));
    const uint32_t i2 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(i, 0xAA)));
    const uint32_t i3 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(i, 0xFF)));
#endif
    const __m128i t01 = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(table[i0])),
                                           _mm_cvtsi32_si128(static_cast<int32_t>(table[i1])));
    const __m128i t23 = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(table[i2])),
                                           _mm_cvtsi32_si128(static_cast<int32_t>(table[i3])));
    return {_mm_unpacklo_epi64(t01, t23)};
}
inline Lanes4 packPixel(Lanes4 red, Lanes4 green, Lanes4 blue, uint32_t top) {
    // Narrow 32 -> 16 bits (signed saturation) -> 8 bits (unsigned saturation):
    // together a clamp to 0..255. The 16-bit words are paired before the
    // narrowing, so that one interleave of 16-bit words finishes the pixels.
    __m128i topWords = _mm_set1_epi32(static_cast<int32_t>(top >> 24));
    __m128i br = _mm_packs_epi32(blue.v, red.v);                          // b0..b3 r0..r3
    __m128i gt = _mm_packs_epi32(green.v, topWords);                      // g0..g3 t t t t
    __m128i bytes = _mm_packus_epi16(_mm_unpacklo_epi16(br, gt), _mm_unpackhi_epi16(br, gt));
    // bytes = b0 g0 b1 g1 b2 g2 b3 g3 r0 t r1 t r2 t r3 t
    return {_mm_unpacklo_epi16(bytes, _mm_srli_si128(bytes, 8))};         // b0 g0 r0 t b1 g1 r1 t ...
}
inline Lanes4 multiplyBytes(Lanes4 a, Lanes4 b) {
    __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a.v, zero), _mm_unpacklo_epi8(b.v, zero)), 8);
    __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a.v, zero), _mm_unpackhi_epi8(b.v, zero)), 8);
    return {_mm_packus_epi16(lo, hi)};
}

#else   // no SSE2: the same four lanes as plain integers

struct Lanes4 {
    static constexpr int width = 4;
    Lane1 l[4];

    static Lanes4 splat(int32_t x) { return {{{x}, {x}, {x}, {x}}}; }
    static Lanes4 ramp(int32_t start, int32_t slope) {
        int32_t s1 = wrapAdd(start, slope), s2 = wrapAdd(s1, slope), s3 = wrapAdd(s2, slope);
        return {{{start}, {s1}, {s2}, {s3}}};
    }
    static Lanes4 stride(int32_t slope) { return splat(wrapMul(slope, 4)); }
    template <typename T> static Lanes4 load(const T* p) {
        return {{Lane1::load(p), Lane1::load(p + 1), Lane1::load(p + 2), Lane1::load(p + 3)}};
    }
    int32_t first() const { return l[0].v; }
};
struct Mask4 {
    bool m[4];
};
template <typename F> Lanes4 eachLane(Lanes4 a, F f) {
    return {{f(a.l[0]), f(a.l[1]), f(a.l[2]), f(a.l[3])}};
}
template <typename F> Lanes4 eachLane(Lanes4 a, Lanes4 b, F f) {
    return {{f(a.l[0], b.l[0]), f(a.l[1], b.l[1]), f(a.l[2], b.l[2]), f(a.l[3], b.l[3])}};
}
inline Lanes4 operator+(Lanes4 a, Lanes4 b) { return eachLane(a, b, [](Lane1 x, Lane1 y) { return x + y; }); }
inline Lanes4 operator-(Lanes4 a, Lanes4 b) { return eachLane(a, b, [](Lane1 x, Lane1 y) { return x - y; }); }
inline Lanes4 operator&(Lanes4 a, Lanes4 b) { return eachLane(a, b, [](Lane1 x, Lane1 y) { return x & y; }); }
inline Lanes4 operator|(Lanes4 a, Lanes4 b) { return eachLane(a, b, [](Lane1 x, Lane1 y) { return x | y; }); }
template <int n> Lanes4 shiftLeft(Lanes4 a) { return eachLane(a, [](Lane1 x) { return shiftLeft<n>(x); }); }
template <int n> Lanes4 shiftRight(Lanes4 a) { return eachLane(a, [](Lane1 x) { return shiftRight<n>(x); }); }
inline Mask4 lessThan(Lanes4 a, Lanes4 b) {
    return {{lessThan(a.l[0], b.l[0]), lessThan(a.l[1], b.l[1]), lessThan(a.l[2], b.l[2]), lessThan(a.l[3], b.l[3])}};
}
inline bool anyLane(Mask4 m) { return m.m[0] || m.m[1] || m.m[2] || m.m[3]; }
inline bool allLanes(Mask4 m) { return m.m[0] && m.m[1] && m.m[2] && m.m[3]; }
template <typename T> void storeLanes(T* p, Lanes4 x) {
    for (int k = 0; k < 4; ++k) storeLanes(p + k, x.l[k]);
}
template <typename T> void storeMasked(T* p, Mask4 m, Lanes4 x) {
    for (int k = 0; k < 4; ++k) storeMasked(p + k, m.m[k], x.l[k]);
}
inline Lanes4 gather(const uint32_t* table, Lanes4 index) {
    return eachLane(index, [table](Lane1 i) { return gather(table, i); });
}
inline Lanes4 packPixel(Lanes4 red, Lanes4 green, Lanes4 blue, uint32_t top) {
    Lanes4 r;
    for (int k = 0; k < 4; ++k) r.l[k] = packPixel(red.l[k], green.l[k], blue.l[k], top);
    return r;
}
inline Lanes4 multiplyBytes(Lanes4 a, Lanes4 b) {
    return eachLane(a, b, [](Lane1 x, Lane1 y) { return multiplyBytes(x, y); });
}

#endif
