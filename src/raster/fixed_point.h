// The skeleton every integer triangle filler is built on: 24.8 fixed point,
// the sort by y, rejection, edge slopes, the two-sided row walk with its
// hand-over, the span cut and the depth-tested span runner.
//
// Units: screen pixels; a walked value is 24.8 (value * 256 in a signed
// 32-bit integer) and wraps modulo 2^32 (span_simd.h, wrapAdd). Screen y grows
// downwards; coverage is half-open (the bottom row and the right end of a row
// are not drawn). Depth: smaller is nearer, a pixel passes only if its depth
// is strictly less than the stored one.
//
// A filler states what it walks and what one pixel is:
//   - a vertex type with int16_t x, y and its attributes (TriangleVertex<N>
//     for N attributes walked linearly, depth first by habit);
//   - an edge type (LinearEdge<N>; RuledEdge<N, Rule> where the slopes are
//     formed in single precision; or its own: `static Edge between(from, to)`,
//     `step()`, optionally `advanceRows(n)`), walked by walkTriangle, which
//     calls row(y, sideA, sideB) once per row from the top vertex down;
//   - per row, cutSpan (cutSpanWith for slopes of its own, or spanColumns),
//     then runSpan with a pixel written once over the lane type (Lane1 or Lanes4).
// Fillers of up to four truncated attributes may walk four-wide with them
// side by side in one register instead (packed_walk.h), the one-wide walk
// here staying their reference.
// Screen geometry comes from `screen` (screen.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

#include "maps/map_geometry.h"
#include "raster/packed_coords.h"
#include "raster/screen.h"
#include "raster/span_simd.h"

// The span code is small and runs once per row: inlining it into each
// filler's span keeps its values in registers.
#if defined(__GNUC__)
#define RASTER_INLINE [[gnu::always_inline]] inline
#define RASTER_INLINE_LAMBDA __attribute__((always_inline))
#else
#define RASTER_INLINE inline
#define RASTER_INLINE_LAMBDA
#endif

// Loops over a filler's N attributes (N <= 8) are unrolled outright, so that
// each attribute and its lanes stay in a register of their own.
#define RASTER_EACH_ATTRIBUTE _Pragma("GCC unroll 8")

// ---- 24.8 fixed point ----

constexpr int fixedShift = 8;
constexpr int32_t fixedOne = 1 << fixedShift;
// The largest 24.8 value a 16-bit vertex value gives, 32767 * 256.
constexpr int32_t maxVertexFixed = 32767 * fixedOne;
static_assert(maxVertexFixed == 8388352);

inline int32_t toFixed(int32_t q) { return wrapShiftLeft(q, fixedShift); }
// The integer part, floor(value / 256): an arithmetic shift.
inline int32_t integerPart(int32_t fixed) { return fixed >> fixedShift; }
// A value moved n rows or pixels along by its slope, modulo 2^32: the same as n additions.
inline int32_t advanceBy(int32_t value, int32_t slope, int32_t n) { return wrapAdd(value, wrapMul(slope, n)); }
// Values handed over as signed 16-bit words keep their low 16 bits.
inline int16_t low16(int32_t v) { return static_cast<int16_t>(v); }

// ---- 512 x 512 maps ----

// The index of the texel under 24.8 map coordinates u, v:
// (floor(v) * 512 + floor(u)) modulo 512 * 512, wrapping on the linear index,
// so a u of 512 reads column 0 of the next row and rows wrap bottom to top.
template <typename L>
L texelIndex(L u, L v) {
    return (shiftLeft<mapRowShift>(shiftRight<fixedShift>(v)) + shiftRight<fixedShift>(u)) &
           L::splat(static_cast<int32_t>(mapIndexMask));
}

// ---- vertices: sort and rejection ----

template <int N>
struct TriangleVertex {
    int16_t x, y;
    int16_t q[N];   // the walked attributes, in the filler's order
};

// Exchange sort by signed y: vertices of equal y are never exchanged, so
// among them the face order stays; everything a vertex carries moves with it.
template <typename V>
void sortByY(V& p0, V& p1, V& p2) {
    for (;;) {
        if (p0.y > p1.y) std::swap(p0, p1);
        if (p1.y <= p2.y) return;
        std::swap(p1, p2);
    }
}

// Only a triangle wholly left of column 0 or wholly above row 0 is dropped
// before the walk; everything else is cut row by row in the span.
template <typename V>
bool rejectTriangle(const V& a, const V& b, const V& c) {
    return (a.x < 0 && b.x < 0 && c.x < 0) || (a.y < 0 && b.y < 0 && c.y < 0);
}

// ---- edges ----

// Difference of two vertex values formed in 16 bits and sign-extended.
inline int32_t vertexDelta(int32_t from, int32_t to) { return low16(to - from); }

// The per-row slope of a vertex value along an edge of dy rows, (delta * 256) / dy
// truncated toward zero; 0 on a flat edge. |delta * 256| <= 2^23, so the
// division cannot overflow whatever dy is.
inline int32_t edgeSlope(int32_t from, int32_t to, int16_t dy) {
    if (dy == 0) return 0;
    return vertexDelta(from, to) * fixedOne / dy;
}
// The rows an edge spans, formed in 16 bits like every vertex difference.
template <typename V>
int16_t edgeRows(const V& from, const V& to) {
    return low16(to.y - from.y);
}

// One side of the walk: x and N attributes, 24.8, with their per-row slopes.
template <int N>
struct LinearEdge {
    int32_t x, dx;
    int32_t q[N], dq[N];

    // Starts at `from` (values * 256) with the slopes of the edge from -> to.
    static LinearEdge between(const TriangleVertex<N>& from, const TriangleVertex<N>& to) {
        LinearEdge e;
        int16_t dy = edgeRows(from, to);
        e.x = toFixed(from.x);
        e.dx = edgeSlope(from.x, to.x, dy);
        RASTER_EACH_ATTRIBUTE
        for (int i = 0; i < N; ++i) {
            e.q[i] = toFixed(from.q[i]);
            e.dq[i] = edgeSlope(from.q[i], to.q[i], dy);
        }
        return e;
    }
    void step() {
        x = wrapAdd(x, dx);
        RASTER_EACH_ATTRIBUTE
        for (int i = 0; i < N; ++i) q[i] = wrapAdd(q[i], dq[i]);
    }
    // Exactly n steps.
    void advanceRows(int32_t n) {
        x = advanceBy(x, dx, n);
        RASTER_EACH_ATTRIBUTE
        for (int i = 0; i < N; ++i) q[i] = advanceBy(q[i], dq[i], n);
    }
    // The hand-over to the span: the column floor(x), as a 16-bit word.
    int16_t column() const { return low16(integerPart(x)); }
};

// ---- edges walked 255/256 of the way ----
//
// The map-coordinate fillers step some values by slopes formed in single
// precision with a factor of 255 where the exact slope has 256, while the
// start values stay value * 256: such a value covers 255/256 of its
// difference along an edge, and side B still restarts exactly at P1.

// Once per edge of dy rows: 255 * (1 / dy), both steps in single precision;
// 0 on a flat edge. The reciprocal is the correctly rounded division, so every
// machine and both builds give the same bits.
inline float mapSlopeFactor(int16_t dy) { return dy == 0 ? 0.0f : 255.0f * (1.0f / static_cast<float>(dy)); }
// delta * factor in single precision, rounded to nearest (ties to even).
inline int32_t mapEdgeSlope(int32_t from, int32_t to, float factor) {
    return roundToInt32(static_cast<float>(vertexDelta(from, to)) * factor);
}
// Once per edge of dy rows: dy / 255 in single precision (unused on a flat edge).
inline float quotientSlopeDivisor(int16_t dy) { return static_cast<float>(dy) / 255.0f; }
// delta / divisor in single precision, rounded to nearest (ties to even); 0 on a flat edge.
inline int32_t quotientEdgeSlope(int32_t from, int32_t to, int16_t dy, float divisor) {
    if (dy == 0) return 0;
    return roundToInt32(static_cast<float>(vertexDelta(from, to)) / divisor);
}

// x and every attribute by the truncated division (edgeSlope), except the
// attributes whose bit is set in MapAttributes, which take mapEdgeSlope.
template <uint32_t MapAttributes>
struct MapCoordinateSlopes {
    int16_t dy;
    float factor;
    explicit MapCoordinateSlopes(int16_t rows) : dy(rows), factor(mapSlopeFactor(rows)) {}
    int32_t x(int32_t from, int32_t to) const { return edgeSlope(from, to, dy); }
    int32_t attribute(int i, int32_t from, int32_t to) const {
        return MapAttributes >> i & 1u ? mapEdgeSlope(from, to, factor) : edgeSlope(from, to, dy);
    }
};
// Every slope, x included, by quotientEdgeSlope.
struct QuotientSlopes {
    int16_t dy;
    float divisor;
    explicit QuotientSlopes(int16_t rows) : dy(rows), divisor(quotientSlopeDivisor(rows)) {}
    int32_t x(int32_t from, int32_t to) const { return quotientEdgeSlope(from, to, dy, divisor); }
    int32_t attribute(int, int32_t from, int32_t to) const { return quotientEdgeSlope(from, to, dy, divisor); }
};

// A side of the walk like LinearEdge, its slopes given by Rule (built once
// per edge from dy); it steps, skips and hands over exactly as LinearEdge.
template <int N, typename Rule>
struct RuledEdge : LinearEdge<N> {
    static RuledEdge between(const TriangleVertex<N>& from, const TriangleVertex<N>& to) {
        RuledEdge e;
        const Rule rule(edgeRows(from, to));
        e.x = toFixed(from.x);
        e.dx = rule.x(from.x, to.x);
        RASTER_EACH_ATTRIBUTE
        for (int i = 0; i < N; ++i) {
            e.q[i] = toFixed(from.q[i]);
            e.dq[i] = rule.attribute(i, from.q[i], to.q[i]);
        }
        return e;
    }
};

// The walk of the bump and double-texture fillers: depth (attribute 0) and x
// by the truncated division, four map coordinates (attributes 1..4) 255/256 of the way.
using MapWalkVertex = TriangleVertex<5>;
using MapWalkEdge = RuledEdge<5, MapCoordinateSlopes<0b11110>>;
// A vertex of that walk: depth, texture u, v, normal u, v.
inline MapWalkVertex mapWalkVertex(ScreenPoint p, uint32_t texCoord, uint32_t normalCoord, int16_t z) {
    return {screenPointX(p),
            screenPointY(p),
            {z, mapCoordU(texCoord), mapCoordV(texCoord), mapCoordU(normalCoord), mapCoordV(normalCoord)}};
}

// ---- the two-sided row walk ----

// Sorts the vertices, drops the triangle if rejectTriangle says so, and walks
// rows y0 .. y2-1: side A along the long edge P0 -> P2 throughout, side B along
// P0 -> P1 for rows y0 .. y1-1 and then, restarting exactly at P1's values,
// along P1 -> P2. row(y, A, B) is called for each row the screen can show
// (0 .. viewHeight-1) inside the thread's rowBand, in order; rows above are
// stepped over, rows below end the walk, which is what the span's own row
// test would do.
template <typename Edge, typename V, typename Row>
void walkTriangle(V p0, V p1, V p2, Row&& row) {
    sortByY(p0, p1, p2);
    if (rejectTriangle(p0, p1, p2)) return;
    const RowBand band = rowBand;
    const int32_t firstRow = band.rowBegin > 0 ? band.rowBegin : 0;
    // One past the last drawable row.
    const int32_t lastRow = band.rowEnd < screen.viewHeight ? band.rowEnd : screen.viewHeight;
    Edge a = Edge::between(p0, p2);
    Edge b = Edge::between(p0, p1);
    auto skip = [](Edge& e, int32_t n) {
        if constexpr (requires { e.advanceRows(n); }) {
            e.advanceRows(n);
        } else {
            for (int32_t k = 0; k < n; ++k) e.step();
        }
    };
    // Both stretches in one loop, so that the row is called from one place
    // and can be inlined, the sides staying in registers. Rows above the
    // first row are stepped over; if P1 lies above it too, side B is handed
    // over on the way.
    int32_t y = p0.y;
    bool handedOver = false;
    if (y < firstRow) {
        if (p1.y < firstRow) {
            skip(a, p1.y - y);
            b = Edge::between(p1, p2);
            handedOver = true;
            y = p1.y;
        }
        const int32_t n = (p2.y < firstRow ? p2.y : firstRow) - y;
        skip(a, n);
        skip(b, n);
        y += n;
    }
    const int32_t stop = p2.y < lastRow ? p2.y : lastRow;
    int32_t end = handedOver || p1.y > stop ? stop : p1.y;
    for (;;) {
        for (; y < end; ++y) {
            row(y, a, b);
            a.step();
            b.step();
        }
        if (end == stop) return;
        b = Edge::between(p1, p2);
        end = stop;
    }
}

// ---- the span ----

// The columns of one row after ordering and cutting.
struct SpanColumns {
    int32_t xL, xR;    // visited columns xL .. xR-1, inside 0 .. screenWidth-1
    int32_t width;     // xR - xL before the cuts: the divisor of the per-pixel slopes
    int32_t leftCut;   // columns cut away at the left: the attributes advance by as many pixels
    bool swapped;      // end B is the left end
};

// Rows outside 0 .. viewHeight-1, empty rows and rows wholly off either side
// draw nothing (false). Otherwise the ends are ordered (xL < xR), the left end
// is cut to column 0 and the right end to screenWidth.
RASTER_INLINE bool spanColumns(int32_t y, int32_t xA, int32_t xB, SpanColumns& c) {
    if (y < 0 || y >= screen.viewHeight) return false;
    if (xA == xB) return false;
    c.swapped = xB < xA;
    c.xL = c.swapped ? xB : xA;
    c.xR = c.swapped ? xA : xB;
    if (c.xL >= screen.screenWidth || c.xR <= 0) return false;
    c.width = c.xR - c.xL;
    c.leftCut = c.xL < 0 ? -c.xL : 0;
    if (c.xL < 0) c.xL = 0;
    if (c.xR > screen.screenWidth) c.xR = screen.screenWidth;
    return true;
}

// Per-pixel slope (right - left) / width, signed, truncated toward zero. The
// width is positive, so the division cannot overflow.
inline int32_t spanSlope(int32_t left, int32_t right, int32_t width) { return wrapSub(right, left) / width; }

// A row ready to run: its columns and N 24.8 attributes at xL with their slopes.
template <int N>
struct LinearSpan {
    SpanColumns c;
    int32_t q[N], dq[N];
};

// Per-pixel slope of a map coordinate: the 32-bit difference in single
// precision divided by the width in single precision, rounded to nearest
// (ties to even) rather than truncated.
inline int32_t mapSpanSlope(int32_t left, int32_t right, int32_t width) {
    return roundToInt32(static_cast<float>(wrapSub(right, left)) / static_cast<float>(width));
}
// Per-pixel slope with both ends in single precision, subtracted and divided
// there, rounded to nearest (ties to even).
inline int32_t floatSpanSlope(int32_t left, int32_t right, int32_t width) {
    return roundToInt32((static_cast<float>(right) - static_cast<float>(left)) / static_cast<float>(width));
}

// The whole span cut for N 24.8 attributes: spanColumns, then for attribute i
// the per-pixel slope slope(i, left, right, width) and the left cut. Bit i of
// WholeUnitCut makes attribute i's left cut advance by whole units only (for
// attributes handed over as integer parts).
template <int N, uint32_t WholeUnitCut = 0, typename Slope>
RASTER_INLINE bool cutSpanWith(int32_t y, int32_t xA, const int32_t (&qA)[N], int32_t xB, const int32_t (&qB)[N],
                               LinearSpan<N>& s, Slope&& slope) {
    if (!spanColumns(y, xA, xB, s.c)) return false;
    const int32_t* left = s.c.swapped ? qB : qA;
    const int32_t* right = s.c.swapped ? qA : qB;
    RASTER_EACH_ATTRIBUTE
    for (int i = 0; i < N; ++i) {
        s.dq[i] = slope(i, left[i], right[i], s.c.width);
        int32_t advance = wrapMul(s.dq[i], s.c.leftCut);
        if (WholeUnitCut >> i & 1u) advance = toFixed(integerPart(advance));
        s.q[i] = wrapAdd(left[i], advance);
    }
    return true;
}
// The same with every slope truncated (spanSlope).
template <int N, uint32_t WholeUnitCut = 0>
RASTER_INLINE bool cutSpan(int32_t y, int32_t xA, const int32_t (&qA)[N], int32_t xB, const int32_t (&qB)[N],
                          LinearSpan<N>& s) {
    return cutSpanWith<N, WholeUnitCut>(y, xA, qA, xB, qB, s, [](int, int32_t left, int32_t right, int32_t width) {
        return spanSlope(left, right, width);
    });
}
// The span of MapWalkEdge rows: depth by the truncated division, the four map
// coordinates by mapSpanSlope.
inline bool cutMapWalkSpan(int32_t y, int32_t xA, const int32_t (&qA)[5], int32_t xB, const int32_t (&qB)[5],
                           LinearSpan<5>& s) {
    return cutSpanWith<5>(y, xA, qA, xB, qB, s, [](int i, int32_t left, int32_t right, int32_t width) {
        return i == 0 ? spanSlope(left, right, width) : mapSpanSlope(left, right, width);
    });
}

// The start of row y in a buffer laid out like the FrameBuffer.
template <typename T>
T* rowStart(T* buffer, int32_t y) {
    return buffer + static_cast<size_t>(y) * screen.screenWidth;
}

// Runs pixel(q, frame + x, depth + x) over the columns xL .. xR-1 of row y.
// q holds each attribute's lanes: lane k of a call is the value at pixel
// x + k, start + (x + k - xL) * slope modulo 2^32. The pixel is a template
// over the lane type, so the four-wide and the one-wide run share every line
// of it.
//
// Four-wide (L = Lanes4): groups of four from the left end; the last group
// ends exactly at xR and may overlap pixels the group before it visited. A
// depth-tested pixel visited twice with the same values changes nothing the
// second time (where it passed, the stored depth is now its own, and an equal
// depth fails), so the outcome is that of visiting each pixel once, and one
// unpredictable tail loop is saved on every row. Spans shorter than
// MinGrouped run one-wide, as every span does with L = Lane1: below that the
// lane set-up costs more than the groups save (bench_raster: two groups for a
// cheap pixel; a filler whose four-wide pixel costs more may ask for more).
constexpr int32_t minGroupedSpan = 8;
template <typename L, int32_t MinGrouped = minGroupedSpan, int N, typename Pixel>
RASTER_INLINE void runSpan(const LinearSpan<N>& s, int32_t y, uint32_t* frame, int32_t* depth, Pixel&& pixel) {
    uint32_t* frameRow = rowStart(frame, y);
    int32_t* depthRow = rowStart(depth, y);
    if constexpr (L::width > 1) {
        const int32_t last = s.c.xR - L::width;   // where the final group starts
        if (s.c.xR - s.c.xL >= MinGrouped) {
            L q[N], step[N];
            if constexpr (N == 4 && requires { rampFourAttributes(s.q, s.dq, q, step); }) {
                rampFourAttributes(s.q, s.dq, q, step);   // the same lanes, formed four attributes at a time
            } else {
                RASTER_EACH_ATTRIBUTE
                for (int i = 0; i < N; ++i) {
                    q[i] = L::ramp(s.q[i], s.dq[i]);
                    step[i] = L::stride(s.dq[i]);
                }
            }
            int32_t x = s.c.xL;
            for (; x < last; x += L::width) {
                pixel(q, frameRow + x, depthRow + x);
                RASTER_EACH_ATTRIBUTE
                for (int i = 0; i < N; ++i) q[i] = q[i] + step[i];
            }
            const int32_t back = x - last;   // 0 .. width-1 pixels already visited
            RASTER_EACH_ATTRIBUTE
            for (int i = 0; i < N; ++i) q[i] = q[i] - L::splat(wrapMul(s.dq[i], back));
            pixel(q, frameRow + last, depthRow + last);
            return;
        }
    }
    Lane1 q[N];
    RASTER_EACH_ATTRIBUTE
    for (int i = 0; i < N; ++i) q[i] = Lane1{s.q[i]};
    for (int32_t x = s.c.xL; x < s.c.xR; ++x) {
        pixel(q, frameRow + x, depthRow + x);
        // Unrolled, so that the values stay in registers across the row.
#pragma GCC unroll 16
        for (int i = 0; i < N; ++i) q[i] = q[i] + Lane1{s.dq[i]};
    }
}

// The depth test: the lanes whose depth z is strictly less than the stored
// one (signed; an equal depth fails). A passing pixel stores z with it.
template <typename L>
auto depthPasses(L z, const int32_t* depth) {
    return lessThan(z, L::load(depth));
}
