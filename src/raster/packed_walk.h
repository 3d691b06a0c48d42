// The four-wide walk of fillers with up to four linearly walked attributes,
// each truncated (edgeSlope, spanSlope) as LinearEdge and cutSpan walk them:
// the attributes travel side by side in one register (attribute i in lane i)
// along the edges and into the row, the row is cut one row ahead of its run,
// and the row runs in groups of four pixels, the last one with the lanes past
// the row's end masked off. Same values, same pixels as the one-wide walk;
// only the register layout differs.
#pragma once
#include <cstdint>

#include "raster/fixed_point.h"

#if defined(__SSE2__)

// A vertex: its position and its attributes as four 16-bit words, attribute
// i in word i (unused words 0). Sorting moves a position and one 64-bit word.
struct PackedVertex {
    int16_t x, y;
    uint64_t words;
};
inline uint64_t packWords(int16_t a, int16_t b, int16_t c, int16_t d) {
    return uint64_t{static_cast<uint16_t>(a)} | uint64_t{static_cast<uint16_t>(b)} << 16 |
           uint64_t{static_cast<uint16_t>(c)} << 32 | uint64_t{static_cast<uint16_t>(d)} << 48;
}

// toFixed of the four 16-bit words in the low half of `words`, sign-extended.
inline __m128i fixedWords(__m128i words) { return _mm_srai_epi32(_mm_unpacklo_epi16(_mm_setzero_si128(), words), 8); }

// n / d truncated toward zero for |n| <= 2^23 and d != 0 a 16-bit value, four
// at once in single precision: n and d are exact there, and the rounded
// quotient lies within |n / d| * 2^-24 <= 1 / (2 |d|) of n / d, nearer than
// any integer that the exact quotient is not (those lie at least 1 / |d|
// away), so it truncates to the same integer. edgeSlope's division.
inline __m128i edgeQuotients(__m128i n, int16_t d) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), _mm_set1_ps(static_cast<float>(d))));
}

// n / d truncated toward zero for any 32-bit n and 0 < d < 2^16, four at
// once: spanSlope's division. In double precision the rounded quotient lies
// within 2^-22 / d of n / d, nearer than any integer it is not. Short rows
// multiply by a reciprocal instead, which is quicker to reach: reciprocal[d]
// exceeds 1 / d by a factor 1 + e, 2^-52 < e < 2^-49, so that n * reciprocal[d],
// even rounded, lies on the far side of n / d from zero by less than 2^-17 / d
// and truncates to the same integer (an exact quotient stays at or just beyond
// itself).
constexpr int32_t reciprocalWidths = 512;
inline constexpr auto spanReciprocals = [] {
    struct {
        double of[reciprocalWidths];
    } r{};
    for (int32_t d = 1; d < reciprocalWidths; ++d) r.of[d] = 1.0 / d * (1.0 + 0x1p-50);
    return r;
}();
inline __m128i spanQuotients(__m128i n, int32_t d) {
    const __m128d low = _mm_cvtepi32_pd(n), high = _mm_cvtepi32_pd(_mm_unpackhi_epi64(n, n));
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
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(qLow), _mm_cvttpd_epi32(qHigh));
}

// a * b modulo 2^32 in every lane (wrapMul), from SSE2's 32 x 32 -> 64-bit products.
inline __m128i wrapMulLanes(__m128i a, int32_t b) {
    const __m128i m = _mm_set1_epi32(b);
    const __m128i even = _mm_mul_epu32(a, m), odd = _mm_mul_epu32(_mm_srli_si128(a, 4), m);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

// All ones in lane i where bit i of Bits is set.
template <uint32_t Bits>
__m128i laneMaskOf() {
    auto lane = [](int i) { return Bits >> i & 1u ? -1 : 0; };
    return _mm_set_epi32(lane(3), lane(2), lane(1), lane(0));
}

// One side of the walk: LinearEdge<4> with its attributes in one register.
// The attributes whose bit is set in WholeUnits are handed to the row as
// their integer parts and cut by whole units (cutSpan's WholeUnitCut).
template <uint32_t WholeUnits>
struct PackedSide {
    int32_t x, dx;
    __m128i q, dq;

    static PackedSide between(const PackedVertex& from, const PackedVertex& to) {
        PackedSide e;
        const int16_t dy = edgeRows(from, to);
        const __m128i f = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&from.words));
        e.x = toFixed(from.x);
        e.q = fixedWords(f);
        e.dx = edgeSlope(from.x, to.x, dy);
        if (dy == 0) {
            e.dq = _mm_setzero_si128();
        } else {
            // vertexDelta: the differences formed in 16 bits.
            const __m128i t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&to.words));
            e.dq = edgeQuotients(fixedWords(_mm_sub_epi16(t, f)), dy);
        }
        return e;
    }
    void step() {
        x = wrapAdd(x, dx);
        q = _mm_add_epi32(q, dq);
    }
    void advanceRows(int32_t n) {
        x = advanceBy(x, dx, n);
        q = _mm_add_epi32(q, wrapMulLanes(dq, n));
    }
    int16_t column() const { return low16(integerPart(x)); }
    // The values handed to the row: whole-unit attributes as their integer
    // part in a 16-bit word, back in 24.8 (toFixed(low16(integerPart))), the
    // others as they are.
    __m128i handed() const {
        if constexpr (WholeUnits == 0) {
            return q;
        } else {
            const __m128i whole = _mm_slli_epi32(_mm_srai_epi32(_mm_slli_epi32(q, 8), 16), 8);
            return blendLanes(Mask4{laneMaskOf<WholeUnits>()}, whole, q);
        }
    }
};

// A row cut and ready to run: columns xL .. xL+n-1 of row y (n = 0: nothing
// to draw), the values at xL and their per-pixel slopes, attribute i in lane i.
struct PackedRow {
    int32_t y, xL, n;
    __m128i start, slope;
};

// cutSpan<4, WholeUnits> for the row from end A to end B.
template <uint32_t WholeUnits>
RASTER_INLINE PackedRow cutPackedRow(int32_t y, int32_t xA, __m128i qA, int32_t xB, __m128i qB) {
    PackedRow r;
    SpanColumns c;
    if (!spanColumns(y, xA, xB, c)) {
        r.n = 0;
        return r;
    }
    const __m128i left = c.swapped ? qB : qA, right = c.swapped ? qA : qB;
    r.y = y;
    r.xL = c.xL;
    r.n = c.xR - c.xL;
    r.slope = spanQuotients(_mm_sub_epi32(right, left), c.width);
    r.start = left;
    if (c.leftCut != 0) {
        __m128i advance = wrapMulLanes(r.slope, c.leftCut);
        if constexpr (WholeUnits != 0)
            advance = _mm_and_si128(advance, _mm_or_si128(laneMaskOf<~WholeUnits>(), _mm_set1_epi32(-fixedOne)));
        r.start = _mm_add_epi32(r.start, advance);
    }
    return r;
}

// The depth test of a group (depthPasses' rule) on the lanes of `inside`;
// `stored` is the group's depth words, read once for the test and the store.
inline Mask4 groupPasses(Mask4 inside, Lanes4 z, Lanes4 stored) { return inside & lessThan(z, stored); }
// Depth z and `pixel` stored in the lanes of `pass`, every other lane
// written back as it was.
RASTER_INLINE void storeGroupBlended(uint32_t* f, int32_t* d, Mask4 pass, Lanes4 z, Lanes4 stored, Lanes4 pixel) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), blendLanes(pass, z.v, stored.v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(f), blendLanes(pass, pixel.v, Lanes4::load(f).v));
}

// The lanes of the four pixels from column x on, x - xL pixels along the row.
inline void packedLanesAt(const PackedRow& r, int32_t x, Lanes4 (&q)[4], Lanes4 (&step)[4]) {
    rampFourAttributes(_mm_add_epi32(r.start, wrapMulLanes(r.slope, x - r.xL)), r.slope, q, step);
}

// Runs group(q, inside, frame + x, depth + x) over the row in groups of four
// from its left end: q holds each attribute's lanes, lane k the value at
// pixel x + k; `inside` marks the lanes on the row, all of them but in the
// last group. The group depth-tests and stores the lanes of `inside` only.
// Where the last group would reach past the screen's right edge it ends
// there instead, overlapping the group before it (a depth-tested pixel
// visited twice with the same values changes nothing, see runSpan); on a
// screen narrower than a group each pixel runs alone through a copy.
template <typename Group>
RASTER_INLINE void runPackedRow(uint32_t* frame, int32_t* depth, const PackedRow& r, Group&& group) {
    if (r.n <= 0) return;
    uint32_t* const f = rowStart(frame, r.y);
    int32_t* const d = rowStart(depth, r.y);
    const int32_t xR = r.xL + r.n;
    int32_t last = r.xL + ((r.n - 1) & ~3);   // where the last group starts
    Lanes4 q[4], step[4];
    if (last + 4 > screen.screenWidth) [[unlikely]] {
        last = screen.screenWidth - 4;
        if (last < 0) {
            for (int32_t x = r.xL; x < xR; ++x) {
                uint32_t pixel[4] = {f[x]};
                int32_t word[4] = {d[x]};
                packedLanesAt(r, x, q, step);
                group(q, lanesBefore(1), pixel, word);
                f[x] = pixel[0];
                d[x] = word[0];
            }
            return;
        }
        packedLanesAt(r, r.xL, q, step);
        for (int32_t x = r.xL; x < last; x += 4) {
            group(q, Mask4{_mm_set1_epi32(-1)}, f + x, d + x);
            RASTER_EACH_ATTRIBUTE
            for (int i = 0; i < 4; ++i) q[i] = q[i] + step[i];
        }
        packedLanesAt(r, last, q, step);
        group(q, lanesBefore(xR - last) & lanesFrom(r.xL - last), f + last, d + last);
        return;
    }
    rampFourAttributes(r.start, r.slope, q, step);
    int32_t x = r.xL;
    for (; x < last; x += 4) {
        group(q, Mask4{_mm_set1_epi32(-1)}, f + x, d + x);
        RASTER_EACH_ATTRIBUTE
        for (int i = 0; i < 4; ++i) q[i] = q[i] + step[i];
    }
    group(q, lanesBefore(xR - last), f + last, d + last);
}

// The whole walk: walkTriangle over PackedSide<WholeUnits>, each row cut one
// row ahead of its run, so that the cut's divisions overlap the run of the
// row before and a mispredicted branch at the end of that run does not throw
// them away. runRow(row) draws one cut row (runPackedRow with the filler's group).
template <uint32_t WholeUnits, typename RunRow>
RASTER_INLINE void walkPackedTriangle(const PackedVertex& a, const PackedVertex& b, const PackedVertex& c,
                                      RunRow&& runRow) {
    PackedRow ahead{};   // n = 0: nothing to draw before the first row
    walkTriangle<PackedSide<WholeUnits>>(a, b, c, [&](int32_t y, const PackedSide<WholeUnits>& sideA,
                                                      const PackedSide<WholeUnits>& sideB) RASTER_INLINE_LAMBDA {
        const PackedRow next =
            cutPackedRow<WholeUnits>(y, sideA.column(), sideA.handed(), sideB.column(), sideB.handed());
        runRow(ahead);
        ahead = next;
    });
    runRow(ahead);
}

#endif
