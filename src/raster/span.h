// The span: one row of a triangle, cut (ordered, clipped to the target's
// columns, per-pixel slopes by the walk's rules, the left cut) and run over a
// lane type, every group through one depth test and its store.
//
// A walk is described by `Walk<Attributes, Rules, FloatDepth, Depth>`: how
// many integer attributes it carries, the slope rules they follow
// (raster_rules.h), whether the depth is a float walked beside them and, where
// it is an integer, which attribute it is (attribute 0 unless said), and
// whether the triangle walk cuts each row one row ahead of its run. The attributes travel four side by side
// in a Quad; a row hands each pixel group the lanes of every attribute.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "raster/raster.h"
#include "raster/raster_rules.h"
#include "raster/span_simd.h"


template <int Attributes, SlopeRules Rules = SlopeRules{}, bool FloatDepth = false, int Depth = 0,
          bool CutAhead = true>
struct Walk {
    static_assert(Attributes >= 0 && Attributes <= 8);
    static_assert(Depth >= 0 && (Depth < Attributes || Attributes == 0));
    static constexpr int attributes = Attributes;
    static constexpr int depth = Depth;   // the attribute that is the depth, where the depth is an integer
    // Each row cut while the row before runs (drawTriangle), which hides the
    // cut's divisions; a walk of small faces, whose rows are mostly a pixel
    // or two, runs each row as soon as it is cut instead: a second cut row
    // held ahead then costs more than it hides.
    static constexpr bool cutAhead = CutAhead;
    static constexpr int quads = Attributes == 0 ? 1 : (Attributes + 3) / 4;   // at least one, for the arrays
    static constexpr SlopeRules rules = Rules;
    static constexpr bool floatDepth = FloatDepth;
    // The rule bits of quad g, attribute 4g + i in bit i, and the lanes of quad g that hold an attribute.
    static constexpr uint32_t quadBits(uint32_t bits, int g) { return bits >> (4 * g) & 0xFu; }
    static constexpr uint32_t usedLanes(int g) { return quadBits((1u << Attributes) - 1u, g); }
    // Which of two rules quad g needs: only the map rule, only the other, or both blended.
    static constexpr bool onlyMapRule(int g) { return (quadBits(rules.mapCoordinates, g) & usedLanes(g)) == usedLanes(g); }
    static constexpr bool noMapRule(int g) { return (quadBits(rules.mapCoordinates, g) & usedLanes(g)) == 0; }
    // The edge set-up divides x's difference, and 1 where the map rule needs 1 / dy, in lanes of
    // the last quad that hold no attribute, where that quad follows the truncated rule alone
    // (-1: no such lane). Those lanes then walk values no row reads.
    static constexpr int edgeX =
        !rules.quotients && Attributes % 4 != 0 && noMapRule(quads - 1) ? Attributes % 4 : -1;
    static constexpr int edgeReciprocal = edgeX >= 0 && edgeX < 3 && rules.mapCoordinates != 0 ? edgeX + 1 : -1;
};

// The float depth of a walk that has one; nothing (and no room) in the others.
struct NoFloatDepth {
    NoFloatDepth() = default;
    NoFloatDepth(float) {}
    operator float() const { return 0.0f; }
};
template <typename W>
using FloatDepthOf = std::conditional_t<W::floatDepth, float, NoFloatDepth>;

// Calls f(std::integral_constant<int, g>) for g = 0 .. W::quads-1, so that each
// quad's rule bits are constants.
template <typename W, typename F>
RASTER_INLINE void forEachQuad(F&& f) {
    [&]<int... g>(std::integer_sequence<int, g...>) RASTER_INLINE_LAMBDA {
        (f(std::integral_constant<int, g>{}), ...);
    }(std::make_integer_sequence<int, W::quads>{});
}

// A row cut and ready to run: columns xL .. xL+n-1 of row y (n = 0: nothing
// to draw), the values at xL and their per-pixel slopes.
template <typename W>
struct CutRow {
    int32_t y, xL, n;
    Quad start[W::quads], slope[W::quads];
    [[no_unique_address]] FloatDepthOf<W> z, dz;   // the float depth, where the walk has one
};

// Cuts the row y from end A to end B: columns xA, xB (the hand-over, C7),
// attributes qA, qB and float depths zA, zB.
template <typename W>
RASTER_INLINE CutRow<W> cutRow(const RasterTarget& t, int32_t y, int32_t xA, const Quad* qA, float zA, int32_t xB,
                               const Quad* qB, float zB) {
    CutRow<W> r;
    SpanColumns c;
    if (!spanColumns(xA, xB, t.width, c)) {
        r.n = 0;
        return r;
    }
    r.y = y;
    r.xL = c.xL;
    r.n = c.xR - c.xL;
    if constexpr (W::attributes > 0) {
        // The ends chosen by value, not through a pointer to either array,
        // which would hold the side's values in memory.
        auto leftEnd = [&](int g) RASTER_INLINE_LAMBDA { return c.swapped ? qB[g] : qA[g]; };
        auto rightEnd = [&](int g) RASTER_INLINE_LAMBDA { return c.swapped ? qA[g] : qB[g]; };
        if (!W::cutAhead && c.width == 1) {
            // A row one pixel wide (never cut: its left end is on the target)
            // draws its start values alone and needs no slopes.
            forEachQuad<W>([&](auto g) RASTER_INLINE_LAMBDA {
                r.start[g] = leftEnd(g);
                r.slope[g] = zeroQuad();
            });
        } else {
            forEachQuad<W>([&](auto g) RASTER_INLINE_LAMBDA {
                const Quad l = leftEnd(g), rt = rightEnd(g);
                Quad slope;
                if constexpr (W::rules.quotients) {
                    slope = roundedFloatDifferenceQuotients(l, rt, static_cast<float>(c.width));
                } else if constexpr (W::onlyMapRule(g)) {
                    slope = roundedQuotients(rt - l, static_cast<float>(c.width));
                } else {
                    slope = truncatedQuotients<(W::usedLanes(g) & 0b1100u) != 0>(rt - l, c.width);
                    if constexpr (!W::noMapRule(g))
                        slope = chooseLanes<W::quadBits(W::rules.mapCoordinates, g)>(
                            roundedQuotients(rt - l, static_cast<float>(c.width)), slope);
                }
                r.slope[g] = slope;
                r.start[g] = l;
                if (c.leftCut != 0) {
                    r.start[g] = l + clearLowBits<W::quadBits(W::rules.wholeUnits, g), fixedShift>(
                                         wrapMul(slope, c.leftCut));
                }
            });
        }
    }
    if constexpr (W::floatDepth) {
        const float zL = c.swapped ? zB : zA, zR = c.swapped ? zA : zB;
        r.dz = floatSpanSlopeOf(zL, zR, c.width);
        r.z = floatLeftCut(zL, r.dz, c.leftCut);
    }
    return r;
}

// ---- the float depth along a row ----
//
// A row's float depths are those of the four-lane walk: lane k of the first
// group is zL + k * dz, each later group adds 4 * dz to every lane, and the
// last pixels take the lanes the groups reached. The one-lane run keeps the
// four lanes and visits them in turn.
struct FloatRun1 {
    float lane[4], step;
    int k;
    FloatRun1(float z, float dz) : step(4.0f * dz), k(0) {
        for (int i = 0; i < 4; ++i) lane[i] = z + static_cast<float>(i) * dz;
    }
    FloatLane1 now() const { return {lane[k]}; }
    void advance() {
        lane[k] = lane[k] + step;
        k = (k + 1) & 3;
    }
};
#if KALVORIA_SIMD
struct FloatRun4 {
    FloatLanes4 z, step;
    FloatRun4(float zL, float dz) : z(rampFloat(zL, dz)), step(strideFloat(dz)) {}
    FloatLanes4 now() const { return z; }
    void advance() { z = z + step; }
};
#endif
// The integer walks have no float depth.
struct NoFloatRun {
    NoFloatRun(float, float) {}
    void advance() {}
};

// ---- the group: one depth test and its store ----

// A pixel with what its groups' store needs to know of it; a plain lambda
// is a pixel with neither property.
//  - readsMaps: a group in which no lane passes the depth test reads none
//    (the other pixels cost less to form than the test to skip them);
//  - blendsEveryGroup: every group stores blended, with no branch for a
//    group that every lane passes: for the Gouraud pixel, formed from three
//    channels' lanes, that measured faster than the branch (the flat pixel's
//    cheaper group gains by it).
template <typename F, bool ReadsMaps, bool BlendsEveryGroup>
struct DescribedPixel {
    F form;
    static constexpr bool readsMaps = ReadsMaps;
    static constexpr bool blendsEveryGroup = BlendsEveryGroup;
    template <typename L>
    RASTER_INLINE L operator()(const L* q) const {
        return form(q);
    }
};
template <typename F>
constexpr DescribedPixel<F, true, false> readingMaps(F form) {
    return {form};
}
template <typename F>
constexpr DescribedPixel<F, false, true> blendingEveryGroup(F form) {
    return {form};
}
template <typename Pixel>
constexpr bool pixelReadsMaps = requires { requires Pixel::readsMaps; };
template <typename Pixel>
constexpr bool pixelBlendsEveryGroup = requires { requires Pixel::blendsEveryGroup; };

// The lanes of `inside` whose depth z passes the depth test store z and the
// pixel `pixel(q)`; every other lane of the group is written back as it was,
// so a group never changes a word it does not draw. A pixel that reads maps
// skips a group that no lane passes. A group that every lane passes (the
// likely case inside a face) is stored without blending where it lies wholly
// inside its row (`Whole`), and a one-lane group of a pixel that reads maps,
// which passed the test just before, unless the pixel blends every group;
// the last group of a row, whose lanes pass or not with the row's length,
// stores blended without a branch, which costs less than the branch would
// mispredict on short rows, map pixels' rows included.
template <bool Whole = false, typename Z, typename L, typename M, typename Pixel>
RASTER_INLINE void drawGroup(M inside, Z z, const L* q, uint32_t* f, int32_t* d, const Pixel& pixel) {
    constexpr bool readsMaps = pixelReadsMaps<Pixel>;
    constexpr bool blendsEveryGroup = pixelBlendsEveryGroup<Pixel>;
    const Z stored = Z::load(d);
    const M pass = inside & depthPasses(z, stored);
    if constexpr (readsMaps)
        if (!anyLane(pass)) return;
    const L colour = pixel(q);
    if (!blendsEveryGroup && (Whole || (readsMaps && L::width == 1)) && allLanes(pass)) [[likely]] {
        storeLanes(d, z);
        storeLanes(f, colour);
        return;
    }
    storeBlended(d, pass, z, stored);
    storeBlended(f, pass, colour, L::load(f));
}

// ---- the runner ----

// Runs a cut row over lane type L (Lane1 or Lanes4): groups of L::width
// pixels from the left end, lane k holding the values of pixel x + k
// (start + (x + k - xL) * slope modulo 2^32); the last group has the lanes past
// the row's end masked off. Where that group would reach past the target's
// right edge, the pixels after the last whole group run one by one with the
// lanes the groups reached, so no group ever touches a word off its row.
template <typename W, typename L, typename Pixel>
RASTER_INLINE void runRow(const RasterTarget& t, const CutRow<W>& r, const Pixel& pixel) {
    if (r.n <= 0) return;
    constexpr int lanes = 4 * W::quads;
#if KALVORIA_SIMD
    // A row of one pixel (the most common row of a small face) is the start
    // values alone: one lane has it drawn without the lanes' ramps.
    if constexpr (L::width > 1 && pixelReadsMaps<Pixel>)
        if (r.n == 1) {
            runRow<W, Lane1>(t, r, pixel);
            return;
        }
#endif
    uint32_t* const f = t.frame + static_cast<size_t>(r.y) * static_cast<uint32_t>(t.width);
    int32_t* const d = t.depth + static_cast<size_t>(r.y) * static_cast<uint32_t>(t.width);
    L q[lanes], step[lanes];
    _Pragma("GCC unroll 4") for (int g = 0; g < W::quads; ++g) quadLanes(r.start[g], r.slope[g], q + 4 * g);
    // The steps from group to group, formed only for a row of more than one group.
    auto formSteps = [&]() RASTER_INLINE_LAMBDA {
        _Pragma("GCC unroll 4") for (int g = 0; g < W::quads; ++g) quadStrides(r.slope[g], step + 4 * g);
    };
    using FloatRun = std::conditional_t<!W::floatDepth, NoFloatRun,
#if KALVORIA_SIMD
                                        std::conditional_t<L::width == 1, FloatRun1, FloatRun4>
#else
                                        FloatRun1
#endif
                                        >;
    FloatRun z(r.z, r.dz);
    auto depthOf = [&]() RASTER_INLINE_LAMBDA {
        if constexpr (W::floatDepth)
            return z.now();
        else
            return q[W::depth];
    };
    auto advance = [&]() RASTER_INLINE_LAMBDA {
#pragma GCC unroll 8
        for (int i = 0; i < W::attributes; ++i) q[i] = q[i] + step[i];
        z.advance();
    };
    const int32_t xR = r.xL + r.n;
    if constexpr (L::width == 1) {
        formSteps();
        for (int32_t x = r.xL; x < xR; ++x) {
            drawGroup(true, depthOf(), q, f + x, d + x, pixel);
            advance();
        }
    }
#if KALVORIA_SIMD
    else {
        const int32_t last = r.xL + ((r.n - 1) & ~3);   // where the last group starts
        int32_t x = r.xL;
        if (last + 4 <= t.width) [[likely]] {
            if (x < last) {
                formSteps();
                for (; x < last; x += 4) {
                    drawGroup<true>(allLanesSet(), depthOf(), q, f + x, d + x, pixel);
                    advance();
                }
            }
            drawGroup(lanesBefore(xR - last), depthOf(), q, f + last, d + last, pixel);
            return;
        }
        formSteps();
        for (; x + 4 <= xR; x += 4) {
            drawGroup<true>(allLanesSet(), depthOf(), q, f + x, d + x, pixel);
            advance();
        }
        for (int k = 0; x < xR; ++x, ++k) {
            Lane1 one[lanes];
#pragma GCC unroll 8
            for (int i = 0; i < lanes; ++i) one[i] = q[i].lane(k);
            drawGroup(true, depthOf().lane(k), one, f + x, d + x, pixel);
        }
    }
#endif
}
