// The triangle walk every triangle filler shares: sort the vertices by y,
// reject, walk the two sides in 24.8 over the walk's Quads (edge slopes by its
// rules), and hand the rows of the target's band to the span, each row cut one
// row ahead of its run or, where the walk says so, run as soon as it is cut.
//
// A filler states its Walk (span.h), builds three WalkVertex records and
// calls drawTriangle with its pixel: a lambda over the lane type that turns
// the lanes of its attributes into the lanes of its pixels.
#pragma once
#include <cstdint>
#include <cstring>
#include <utility>

#include "mesh/mesh_store.h"
#include "raster/span.h"

// A vertex: its position (16-bit values, held in 32 bits), its attributes as
// 16-bit words (attribute 4g + i in word i of group g) and, where the walk has
// one, its float depth.
template <typename W>
struct WalkVertex {
    int32_t x, y;
    alignas(8) int16_t words[W::quads][4];
    [[no_unique_address]] FloatDepthOf<W> z;
};
// A vertex of w from its ScreenPoint and up to eight attribute words. Each
// group of four words is stored at once, as the walk reads it: a wide read of
// narrower stores would wait for them to reach the cache.
template <typename W, size_t N>
RASTER_INLINE WalkVertex<W> walkVertex(ScreenPoint p, const int16_t (&attributes)[N], float z = 0.0f) {
    static_assert(N <= 4 * W::quads);
    WalkVertex<W> v{screenPointX(p), screenPointY(p), {}, z};
    auto word = [&](size_t i) RASTER_INLINE_LAMBDA {
        return i < N ? uint64_t{static_cast<uint16_t>(attributes[i])} << (16 * (i % 4)) : uint64_t{0};
    };
    uint64_t group[W::quads];
    _Pragma("GCC unroll 2") for (size_t g = 0; g < W::quads; ++g) group[g] =
        word(4 * g) | word(4 * g + 1) | word(4 * g + 2) | word(4 * g + 3);
    std::memcpy(v.words, group, sizeof group);
    return v;
}
// The same from attribute words in packed pairs, word 2i in the low and word
// 2i + 1 in the high half of pair i, as the mesh packs a map coordinate's u
// and v: the pairs go into the groups whole, not taken apart word by word.
template <typename W, size_t N>
RASTER_INLINE WalkVertex<W> walkVertexOfPairs(ScreenPoint p, const uint32_t (&pairs)[N], float z = 0.0f) {
    static_assert(N <= 2 * W::quads);
    WalkVertex<W> v{screenPointX(p), screenPointY(p), {}, z};
    auto pair = [&](size_t i) RASTER_INLINE_LAMBDA { return i < N ? uint64_t{pairs[i]} : uint64_t{0}; };
    uint64_t group[W::quads];
    _Pragma("GCC unroll 2") for (size_t g = 0; g < W::quads; ++g) group[g] = pair(2 * g) | pair(2 * g + 1) << 32;
    std::memcpy(v.words, group, sizeof group);
    return v;
}
// A vertex of a walk with no integer attributes (the float depth alone).
template <typename W>
    requires(W::attributes == 0)
RASTER_INLINE WalkVertex<W> walkVertex(ScreenPoint p, float z) {
    return {screenPointX(p), screenPointY(p), {}, z};
}

// Exchange sort by signed y: vertices of equal y are never exchanged, so
// among them the face order stays. The pointers are exchanged, not the
// records, which would pass through memory in pieces of mixed widths.
template <typename V>
RASTER_INLINE void sortByY(const V*& p0, const V*& p1, const V*& p2) {
    for (;;) {
        if (p0->y > p1->y) std::swap(p0, p1);
        if (p1->y <= p2->y) return;
        std::swap(p1, p2);
    }
}

// One side of the walk: x and the attributes in 24.8 with their per-row slopes.
template <typename W>
struct WalkSide {
    int32_t x, dx;
    Quad q[W::quads], dq[W::quads];
    [[no_unique_address]] FloatDepthOf<W> z, dz;

    // Starts at `from` (values * 256) with the slopes of the edge from -> to.
    RASTER_INLINE static WalkSide between(const WalkVertex<W>& from, const WalkVertex<W>& to) {
        WalkSide e;
        const int16_t dy = low16(to.y - from.y);
        e.x = toFixed(from.x);
        e.z = from.z;
        _Pragma("GCC unroll 4") for (int g = 0; g < W::quads; ++g) e.q[g] = fixedQuadOfWords(from.words[g]);
        if (dy == 0) {
            e.dx = 0;
            e.dz = 0.0f;
            _Pragma("GCC unroll 4") for (int g = 0; g < W::quads; ++g) e.dq[g] = zeroQuad();
            return e;
        }
        // The map rule's factor, 255 * (1 / dy), from the shared division where it has a lane.
        float reciprocal = 0.0f;
        constexpr int last = W::quads - 1;
        if constexpr (W::edgeX >= 0) {
            const Quad delta = wordDeltasWithLane<W::edgeX>(from.words[last], to.words[last], vertexDelta(from.x, to.x));
            if constexpr (W::edgeReciprocal >= 0)
                e.dq[last] = truncatedSmallQuotientsAndReciprocal<W::edgeReciprocal>(shiftLeft<fixedShift>(delta), dy,
                                                                                      reciprocal);
            else
                e.dq[last] = truncatedSmallQuotients(shiftLeft<fixedShift>(delta), dy);
            e.dx = quadLane(e.dq[last], W::edgeX);
        } else if constexpr (W::rules.quotients) {
            e.dx = quotientEdgeSlope(from.x, to.x, dy, quotientSlopeDivisor(dy));
        } else {
            e.dx = edgeSlope(from.x, to.x, dy);
        }
        auto mapFactor = [&]() RASTER_INLINE_LAMBDA {
            return W::edgeReciprocal >= 0 ? mapSlopeFactorOf(reciprocal) : mapSlopeFactor(dy);
        };
        if constexpr (W::attributes > 0) {
            forEachQuad<W>([&](auto g) RASTER_INLINE_LAMBDA {
                if constexpr (g == last && W::edgeX >= 0) return;
                const Quad delta = wordDeltas(from.words[g], to.words[g]);
                if constexpr (W::rules.quotients) {
                    e.dq[g] = roundedQuotients(delta, quotientSlopeDivisor(dy));
                } else if constexpr (W::onlyMapRule(g)) {
                    e.dq[g] = roundedProducts(delta, mapFactor());
                } else {
                    e.dq[g] = truncatedSmallQuotients(shiftLeft<fixedShift>(delta), dy);
                    if constexpr (!W::noMapRule(g))
                        e.dq[g] = chooseLanes<W::quadBits(W::rules.mapCoordinates, g)>(
                            roundedProducts(delta, mapFactor()), e.dq[g]);
                }
            });
        } else {
            e.dq[0] = zeroQuad();
        }
        if constexpr (W::floatDepth) e.dz = floatEdgeSlope(from.z, to.z, dy);
        return e;
    }
    RASTER_INLINE void step() {
        x = wrapAdd(x, dx);
        if constexpr (W::attributes > 0)
            _Pragma("GCC unroll 4") for (int g = 0; g < W::quads; ++g) q[g] = q[g] + dq[g];
        if constexpr (W::floatDepth) z = z + dz;
    }
    // Exactly n steps: integer sums modulo 2^32 in one multiply-add, the float
    // depth (whose sums round) one row at a time.
    RASTER_INLINE void advanceRows(int32_t n) {
        x = wrapAdd(x, wrapMul(dx, n));
        if constexpr (W::attributes > 0)
            _Pragma("GCC unroll 4") for (int g = 0; g < W::quads; ++g) q[g] = q[g] + wrapMul(dq[g], n);
        if constexpr (W::floatDepth)
            for (int32_t k = 0; k < n; ++k) z = z + dz;
    }
    // The hand-over to the row: the column floor(x) as a 16-bit word, and the
    // attributes, those handed as integer parts through a 16-bit word and back.
    // A whole-unit attribute follows the truncated rule, whose steps never
    // pass the far end of an edge: between two vertex values of 0..32767 its
    // integer part stays a 16-bit word of its own, and the trip through one
    // only clears the fraction.
    RASTER_INLINE int32_t column() const { return low16(integerPart(x)); }
    template <int g>
    RASTER_INLINE Quad handedQuad() const {
        constexpr uint32_t whole = W::quadBits(W::rules.wholeUnits, g);
        static_assert((whole & W::quadBits(W::rules.mapCoordinates, g)) == 0 && (whole == 0 || !W::rules.quotients));
        if constexpr (whole == 0)
            return q[g];
        else
            return clearLowBits<whole, fixedShift>(q[g]);
    }
};

// Sorts the vertices, drops the triangle if rejectTriangle says so, and walks
// rows y0 .. y2-1: side A along the long edge P0 -> P2 throughout, side B along
// P0 -> P1 for rows y0 .. y1-1 and then, restarting exactly at P1's values,
// along P1 -> P2. row(y, A, B) is called for the rows of the target's band
// (rowBegin .. rowEnd-1, inside 0 .. viewHeight-1), in order; the rows above
// the band are stepped over with the same sums the walk would have formed.
template <typename W, typename Row>
RASTER_INLINE void walkTriangle(const RasterTarget& t, const WalkVertex<W>& v0, const WalkVertex<W>& v1,
                                const WalkVertex<W>& v2, Row&& row) {
    const WalkVertex<W>*s0 = &v0, *s1 = &v1, *s2 = &v2;
    sortByY(s0, s1, s2);
    const WalkVertex<W>&p0 = *s0, &p1 = *s1, &p2 = *s2;
    if (rejectTriangle(p0, p1, p2)) return;
    const int32_t top = t.rowBegin > 0 ? t.rowBegin : 0;
    const int32_t bottom = t.rowEnd < t.viewHeight ? t.rowEnd : t.viewHeight;
    using Side = WalkSide<W>;
    Side a = Side::between(p0, p2);
    Side b = Side::between(p0, p1);
    int32_t y = p0.y;
    bool handedOver = false;
    if (y < top) {
        if (p1.y < top) {
            a.advanceRows(p1.y - y);
            b = Side::between(p1, p2);
            handedOver = true;
            y = p1.y;
        }
        const int32_t n = (p2.y < top ? p2.y : top) - y;
        a.advanceRows(n);
        b.advanceRows(n);
        y += n;
    }
    const int32_t stop = p2.y < bottom ? p2.y : bottom;
    int32_t end = handedOver || p1.y > stop ? stop : p1.y;
    // Both sides start at P0's column, so row y0 draws nothing where P1 lies
    // below it (then y0 < end): it is stepped over uncut.
    if (y == p0.y && y < end) {
        a.step();
        b.step();
        ++y;
    }
    // Both stretches in one loop, so that the row is called from one place
    // and inlined, the sides staying in registers.
    for (;;) {
        for (; y < end; ++y) {
            row(y, a, b);
            a.step();
            b.step();
        }
        if (end >= stop) return;
        b = Side::between(p1, p2);
        end = stop;
    }
}

// The whole triangle over lane type L: the walk, each row cut one row ahead
// of its run, so that the cut's divisions overlap the run of the row before;
// or, where the walk says so, run as soon as it is cut, which holds one cut
// row in registers instead of two.
template <typename W, typename L, typename Pixel>
RASTER_INLINE void drawTriangle(const RasterTarget& target, const WalkVertex<W>& a, const WalkVertex<W>& b,
                                const WalkVertex<W>& c, const Pixel& pixel) {
    // A copy of its own, which no store to the buffers can be taken to change.
    const RasterTarget t = target;
    auto cut = [&t](int32_t y, const WalkSide<W>& sideA, const WalkSide<W>& sideB) RASTER_INLINE_LAMBDA {
        Quad qA[W::quads], qB[W::quads];
        forEachQuad<W>([&](auto g) RASTER_INLINE_LAMBDA {
            qA[g] = sideA.template handedQuad<g>();
            qB[g] = sideB.template handedQuad<g>();
        });
        return cutRow<W>(t, y, sideA.column(), qA, sideA.z, sideB.column(), qB, sideB.z);
    };
    if constexpr (!W::cutAhead) {
        walkTriangle<W>(t, a, b, c, [&](int32_t y, const WalkSide<W>& sideA, const WalkSide<W>& sideB)
                                        RASTER_INLINE_LAMBDA { runRow<W, L>(t, cut(y, sideA, sideB), pixel); });
        return;
    }
    CutRow<W> ahead;
    ahead.n = 0;   // nothing to draw before the first row
    ahead.z = ahead.dz = 0.0f;
    walkTriangle<W>(t, a, b, c, [&](int32_t y, const WalkSide<W>& sideA, const WalkSide<W>& sideB) RASTER_INLINE_LAMBDA {
        const CutRow<W> next = cut(y, sideA, sideB);
        runRow<W, L>(t, ahead, pixel);
        ahead = next;
    });
    runRow<W, L>(t, ahead, pixel);
}

// Calls run.template operator()<L>() with the lanes the build and `path`
// choose: four where there are and the path says so, one otherwise.
template <typename Run>
RASTER_INLINE void onLanesOf(SpanPath path, const Run& run) {
#if KALVORIA_SIMD
    if (path == SpanPath::simd) {
        run.template operator()<Lanes4>();
        return;
    }
#endif
    (void)path;
    run.template operator()<Lane1>();
}

// The filler's entry for one face.
template <typename W, typename Pixel>
void drawTriangleOnPath(const RasterTarget& t, const WalkVertex<W>& a, const WalkVertex<W>& b,
                        const WalkVertex<W>& c, const Pixel& pixel) {
    onLanesOf(spanPath, [&]<typename L>() RASTER_INLINE_LAMBDA { drawTriangle<W, L>(t, a, b, c, pixel); });
}

// The filler's entry for a run of faces, drawn in order: face(f, draw) calls
// draw(a, b, c, pixel) with the vertices and the pixel of face f, or does not
// call it for a face it drops. The walk is inlined into the loop, so that the
// vertices are made in registers and the lanes are chosen once a run.
template <typename W, typename Face>
void drawTrianglesOnPath(const RasterTarget& target, uint32_t first, uint32_t end, const Face& face) {
    const RasterTarget t = target;
    onLanesOf(spanPath, [t, first, end, face]<typename L>() RASTER_INLINE_LAMBDA {
        for (uint32_t f = first; f < end; ++f)
            face(f, [&t](const WalkVertex<W>& a, const WalkVertex<W>& b, const WalkVertex<W>& c, const auto& pixel)
                        RASTER_INLINE_LAMBDA { drawTriangle<W, L>(t, a, b, c, pixel); });
    });
}

// A run of faces of which the filler drops none, all drawn with one pixel:
// vertex(i) makes the walk vertex of mesh vertex i.
template <typename W, typename Vertex, typename Pixel>
void drawFacesOnPath(const RasterTarget& t, const Face* faces, uint32_t first, uint32_t end, const Vertex& vertex,
                     const Pixel& pixel) {
    auto face = [vertex, faces, pixel](uint32_t f, const auto& draw) RASTER_INLINE_LAMBDA {
        draw(vertex(faces[f].a), vertex(faces[f].b), vertex(faces[f].c), pixel);
    };
    drawTrianglesOnPath<W>(t, first, end, face);
}

// Where each of a walk's attributes lies in a RowEnd: attribute i in q[of[i]].
struct RowEndOrder {
    uint8_t of[8] = {0, 1, 2, 3, 4, 5, 6, 7};
};

// One row from its two ends, as the walk hands it over, the attributes found
// in the ends by Order: for tests and benchmarks.
template <typename W, RowEndOrder Order = RowEndOrder{}, typename Pixel>
RASTER_INLINE void drawRowOnPath(const RasterTarget& t, SpanPath path, int32_t y, const RowEnd& a, const RowEnd& b,
                                 const Pixel& pixel) {
    if (y < 0 || y < t.rowBegin || y >= t.rowEnd || y >= t.viewHeight) return;
    // Only the walk's own values, read one by one where they lie (not copied
    // into the walk's order first): the ends were just written word by word,
    // and a wide read of them would wait for the words.
    auto value = [](const RowEnd& e, int i) { return i < W::attributes ? e.q[Order.of[i]] : 0; };
    Quad qA[W::quads], qB[W::quads];
    _Pragma("GCC unroll 4") for (int g = 0; g < W::quads; ++g) {
        qA[g] = quadOfReads(value(a, 4 * g), value(a, 4 * g + 1), value(a, 4 * g + 2), value(a, 4 * g + 3));
        qB[g] = quadOfReads(value(b, 4 * g), value(b, 4 * g + 1), value(b, 4 * g + 2), value(b, 4 * g + 3));
    }
    // Cut on each path apart, so that the cut row stays in registers.
    onLanesOf(path, [&]<typename L>() RASTER_INLINE_LAMBDA {
        runRow<W, L>(t, cutRow<W>(t, y, a.x, qA, a.z, b.x, qB, b.z), pixel);
    });
}
