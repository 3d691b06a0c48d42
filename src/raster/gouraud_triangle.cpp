#include "raster/gouraud_triangle.h"

#include <cstddef>

namespace {

// Walks depth, red, green, blue, in this order.
using GouraudVertex = TriangleVertex<4>;
using GouraudEdge = LinearEdge<4>;
// The channels arrive as integer parts, so their left cut moves by whole units.
constexpr uint32_t channelsCutWhole = 0b1110;
// Four-wide from one group up: two groups (the second overlapping) beat five to seven single pixels.
constexpr int32_t gouraudMinGrouped = 4;

// One group of pixels: depth-tested, stored where the test passes.
auto gouraudPixel = []<typename Lane>(const Lane (&q)[4], uint32_t* f, int32_t* d) {
    auto pass = depthPasses(q[0], d);
    if (!anyLane(pass)) return;
    storeMasked(d, pass, q[0]);
    storeMasked(f, pass,
                packPixel(shiftRight<fixedShift>(q[1]), shiftRight<fixedShift>(q[2]), shiftRight<fixedShift>(q[3]),
                          0xFF000000u));
};

template <typename L>
RASTER_INLINE void drawGouraudSpan(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t y, int16_t xA,
                                   int16_t redA, int16_t greenA, int16_t blueA, int16_t xB, int16_t redB,
                                   int16_t greenB, int16_t blueB) {
    LinearSpan<4> s;
    if (!cutSpan<4, channelsCutWhole>(y, xA, {zA, toFixed(redA), toFixed(greenA), toFixed(blueA)}, xB,
                                      {zB, toFixed(redB), toFixed(greenB), toFixed(blueB)}, s))
        return;
    runSpan<L, gouraudMinGrouped>(s, y, frame, depth, gouraudPixel);
}

GouraudVertex gouraudVertex(ScreenPoint p, GouraudVertexShade s) {
    return {screenPointX(p), screenPointY(p),
            {s.z, static_cast<int16_t>(s.red), static_cast<int16_t>(s.green), static_cast<int16_t>(s.blue)}};
}

#if defined(__SSE2__)
// ---- the four-wide row ----
//
// Depth, red, green and blue travel side by side in one register (attribute
// i in lane i) along the edges and into the span, giving the same values as
// LinearEdge<4> and cutSpan with a few register operations per row.

// toFixed of the four 16-bit words in the low half of `words`, sign-extended.
__m128i fixedWords(__m128i words) { return _mm_srai_epi32(_mm_unpacklo_epi16(_mm_setzero_si128(), words), 8); }

// n / d truncated toward zero for |n| <= 2^23 and d != 0 a 16-bit value, four
// at once in single precision: n and d are exact there, and the rounded
// quotient lies within |n / d| * 2^-24 <= 1 / (2 |d|) of n / d, nearer than
// any integer that the exact quotient is not (those lie at least 1 / |d|
// away), so it truncates to the same integer. edgeSlope's division.
__m128i edgeQuotients(__m128i n, int16_t d) {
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
constexpr auto spanReciprocals = [] {
    struct {
        double of[reciprocalWidths];
    } r{};
    for (int32_t d = 1; d < reciprocalWidths; ++d) r.of[d] = 1.0 / d * (1.0 + 0x1p-50);
    return r;
}();
__m128i spanQuotients(__m128i n, int32_t d) {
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
__m128i wrapMulLanes(__m128i a, int32_t b) {
    const __m128i m = _mm_set1_epi32(b);
    const __m128i even = _mm_mul_epu32(a, m), odd = _mm_mul_epu32(_mm_srli_si128(a, 4), m);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

// A vertex of the four-wide walk: its shade stays where it is, so that the
// sort by y moves a position and a pointer.
struct GouraudPoint {
    int16_t x, y;
    const GouraudVertexShade* shade;
};
GouraudPoint gouraudPoint(ScreenPoint p, const GouraudVertexShade& s) { return {screenPointX(p), screenPointY(p), &s}; }
// The vertex's depth, red, green and blue (gouraudVertex's order) in the low four 16-bit words.
__m128i shadeWords(const GouraudPoint& p) {
    static_assert(offsetof(GouraudVertexShade, blue) == 0 && offsetof(GouraudVertexShade, z) == 6);
    const __m128i bgrz = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.shade));
    return _mm_shufflelo_epi16(bgrz, _MM_SHUFFLE(0, 1, 2, 3));
}

// One side of the walk, LinearEdge<4> with its attributes in one register.
struct GouraudSide {
    int32_t x, dx;
    __m128i q, dq;

    static GouraudSide between(const GouraudPoint& from, const GouraudPoint& to) {
        GouraudSide e;
        const int16_t dy = edgeRows(from, to);
        const __m128i f = shadeWords(from);
        e.x = toFixed(from.x);
        e.q = fixedWords(f);
        e.dx = edgeSlope(from.x, to.x, dy);
        if (dy == 0) {
            e.dq = _mm_setzero_si128();
        } else {
            // vertexDelta: the differences formed in 16 bits.
            const __m128i t = shadeWords(to);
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
    // The values handed to the span: depth as it is, each channel as its
    // integer part in a 16-bit word, back in 24.8 (toFixed(low16(integerPart))).
    __m128i handed() const {
        const __m128i channels = _mm_slli_epi32(_mm_srai_epi32(_mm_slli_epi32(q, 8), 16), 8);
        return _mm_castps_si128(_mm_move_ss(_mm_castsi128_ps(channels), _mm_castsi128_ps(q)));
    }
};

// Four pixels, the lanes in `inside` depth-tested and stored where they pass.
// No branch: where no lane passes, the blends store what was there.
RASTER_INLINE void gouraudGroup(const Lanes4 (&q)[4], Mask4 inside, uint32_t* f, int32_t* d) {
    const Lanes4 stored = Lanes4::load(d);
    const Mask4 pass = {_mm_and_si128(inside.v, lessThan(q[0], stored).v)};
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), blendLanes(pass, q[0].v, stored.v));
    const Lanes4 colour = packPixel(shiftRight<fixedShift>(q[1]), shiftRight<fixedShift>(q[2]),
                                    shiftRight<fixedShift>(q[3]), 0xFF000000u);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(f), blendLanes(pass, colour.v, Lanes4::load(f).v));
}

// A row cut and ready to run: columns xL .. xL+n-1 of row y (n = 0: nothing
// to draw), the values at xL and their per-pixel slopes, attribute i in lane i.
struct GouraudRow {
    int32_t y, xL, n;
    __m128i start, slope;
};

// The cut of cutSpan<4, channelsCutWhole> for the row from end A to end B,
// each end's depth and channels as handed().
RASTER_INLINE GouraudRow cutGouraudRow(int32_t y, int32_t xA, __m128i qA, int32_t xB, __m128i qB) {
    GouraudRow r;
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
        // The channels advance by whole units (channelsCutWhole).
        const __m128i advance = _mm_and_si128(wrapMulLanes(r.slope, c.leftCut), _mm_set_epi32(-256, -256, -256, -1));
        r.start = _mm_add_epi32(r.start, advance);
    }
    return r;
}

// Groups of four from the left end, the last one with the lanes past the
// right end masked off, where runSpan would re-run an overlapping group or go
// one-wide; runSpan itself where the groups would run past the screen's edge.
RASTER_INLINE void runGouraudRow(uint32_t* frame, int32_t* depth, const GouraudRow& r) {
    if (r.n <= 0) return;
    const int32_t groups = (r.n + 3) >> 2;
    if (r.xL + 4 * groups > screen.screenWidth) {
        LinearSpan<4> s;
        s.c.xL = r.xL;
        s.c.xR = r.xL + r.n;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s.q), r.start);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s.dq), r.slope);
        runSpan<Lanes4, gouraudMinGrouped>(s, r.y, frame, depth, gouraudPixel);
        return;
    }
    Lanes4 q[4], step[4];
    rampFourAttributes(r.start, r.slope, q, step);
    uint32_t* f = rowStart(frame, r.y) + r.xL;
    int32_t* d = rowStart(depth, r.y) + r.xL;
    for (int32_t g = 1; g < groups; ++g, f += 4, d += 4) {
        gouraudGroup(q, Mask4{_mm_set1_epi32(-1)}, f, d);
        RASTER_EACH_ATTRIBUTE
        for (int i = 0; i < 4; ++i) q[i] = q[i] + step[i];
    }
    // The last group: lanes 0 .. rest-1 lie on the row.
    const int32_t rest = r.n - 4 * (groups - 1);
    gouraudGroup(q, lessThan(Lanes4{_mm_set_epi32(3, 2, 1, 0)}, Lanes4::splat(rest)), f, d);
}
#endif

}  // namespace

void fillGouraudSpanSimd(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t y, int16_t xA,
                         int16_t redA, int16_t greenA, int16_t blueA, int16_t xB, int16_t redB, int16_t greenB,
                         int16_t blueB) {
#if defined(__SSE2__)
    runGouraudRow(frame, depth,
                  cutGouraudRow(y, xA, _mm_set_epi32(toFixed(blueA), toFixed(greenA), toFixed(redA), zA), xB,
                                _mm_set_epi32(toFixed(blueB), toFixed(greenB), toFixed(redB), zB)));
#else
    drawGouraudSpan<Lanes4>(frame, depth, zA, zB, y, xA, redA, greenA, blueA, xB, redB, greenB, blueB);
#endif
}

void fillGouraudSpanScalar(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t y, int16_t xA,
                           int16_t redA, int16_t greenA, int16_t blueA, int16_t xB, int16_t redB, int16_t greenB,
                           int16_t blueB) {
    drawGouraudSpan<Lane1>(frame, depth, zA, zB, y, xA, redA, greenA, blueA, xB, redB, greenB, blueB);
}

void fillGouraudSpan(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t y, int16_t xA, int16_t redA,
                     int16_t greenA, int16_t blueA, int16_t xB, int16_t redB, int16_t greenB, int16_t blueB) {
    if (spanPath == SpanPath::simd)
        fillGouraudSpanSimd(frame, depth, zA, zB, y, xA, redA, greenA, blueA, xB, redB, greenB, blueB);
    else
        fillGouraudSpanScalar(frame, depth, zA, zB, y, xA, redA, greenA, blueA, xB, redB, greenB, blueB);
}

namespace {
// The span path is chosen once per triangle, and the span inlined into the walk.
void walkGouraudTriangleScalar(uint32_t* frame, int32_t* depth, const GouraudVertex& pa, const GouraudVertex& pb,
                               const GouraudVertex& pc) {
    walkTriangle<GouraudEdge>(pa, pb, pc, [&](int32_t y, const GouraudEdge& sideA, const GouraudEdge& sideB) {
        // The channels cross as integer parts; the edges keep their fractions.
        auto channel = [](const GouraudEdge& e, int i) { return low16(integerPart(e.q[i])); };
        drawGouraudSpan<Lane1>(frame, depth, sideA.q[0], sideB.q[0], low16(y), sideA.column(), channel(sideA, 1),
                               channel(sideA, 2), channel(sideA, 3), sideB.column(), channel(sideB, 1),
                               channel(sideB, 2), channel(sideB, 3));
    });
}

void walkGouraudTriangleSimd(uint32_t* frame, int32_t* depth, ScreenPoint a, ScreenPoint b, ScreenPoint c,
                             const GouraudVertexShade& shadeA, const GouraudVertexShade& shadeB,
                             const GouraudVertexShade& shadeC) {
#if defined(__SSE2__)
    // Each row is cut one row ahead of its run: the cut's divisions then
    // overlap the run of the row before, and a mispredicted branch at the end
    // of that run does not throw them away.
    GouraudRow ahead{};
    walkTriangle<GouraudSide>(gouraudPoint(a, shadeA), gouraudPoint(b, shadeB), gouraudPoint(c, shadeC),
                              [&](int32_t y, const GouraudSide& sideA, const GouraudSide& sideB) {
                                  const GouraudRow next = cutGouraudRow(y, sideA.column(), sideA.handed(),
                                                                        sideB.column(), sideB.handed());
                                  runGouraudRow(frame, depth, ahead);
                                  ahead = next;
                              });
    runGouraudRow(frame, depth, ahead);
#else
    walkTriangle<GouraudEdge>(gouraudVertex(a, shadeA), gouraudVertex(b, shadeB), gouraudVertex(c, shadeC),
                              [&](int32_t y, const GouraudEdge& sideA, const GouraudEdge& sideB) {
        auto channel = [](const GouraudEdge& e, int i) { return low16(integerPart(e.q[i])); };
        drawGouraudSpan<Lanes4>(frame, depth, sideA.q[0], sideB.q[0], low16(y), sideA.column(), channel(sideA, 1),
                                channel(sideA, 2), channel(sideA, 3), sideB.column(), channel(sideB, 1),
                                channel(sideB, 2), channel(sideB, 3));
    });
#endif
}
}  // namespace

void fillGouraudTriangle(uint32_t* frame, int32_t* depth, ScreenPoint a, ScreenPoint b, ScreenPoint c,
                         GouraudVertexShade shadeA, GouraudVertexShade shadeB, GouraudVertexShade shadeC) {
    if (spanPath == SpanPath::simd)
        walkGouraudTriangleSimd(frame, depth, a, b, c, shadeA, shadeB, shadeC);
    else
        walkGouraudTriangleScalar(frame, depth, gouraudVertex(a, shadeA), gouraudVertex(b, shadeB),
                                  gouraudVertex(c, shadeC));
}
