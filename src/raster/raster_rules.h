// The number format and the rules every rasteriser follows, each in one place:
// 24.8 fixed point and its limits, the slope rules of the edges and the rows,
// coverage (which rows and columns a triangle or a line draws), the depth rule,
// and the 512 x 512 map layout with its texel addressing.
//
// Units: screen pixels; a walked value is 24.8 (value * 256 in a signed 32-bit
// integer) and wraps modulo 2^32. Screen y grows downwards.
#pragma once
#include <cstdint>

#include "raster/packed_coords.h"
#include "raster/span_simd.h"

// ---- 24.8 fixed point ----

constexpr int fixedShift = 8;
constexpr int32_t fixedOne = 1 << fixedShift;
// The largest 24.8 value a 16-bit vertex value gives, 32767 * 256, and the
// largest difference of two such values times 256: |delta * 256| <= 2^24 - 256.
constexpr int32_t maxVertexFixed = 32767 * fixedOne;
static_assert(maxVertexFixed == 8388352);
constexpr int32_t maxEdgeNumerator = 65535 * fixedOne;
// The edge divisions below run in single precision, exact for numerators up
// to 2^24 (the rounded quotient then truncates as the integer division does).
static_assert(maxEdgeNumerator < (1 << 24));

inline int32_t toFixed(int32_t q) { return wrapShiftLeft(q, fixedShift); }
// The integer part, floor(value / 256): an arithmetic shift.
inline int32_t integerPart(int32_t fixed) { return fixed >> fixedShift; }
// Values handed over as signed 16-bit words keep their low 16 bits.
inline int16_t low16(int32_t v) { return static_cast<int16_t>(v); }
// Difference of two vertex values formed in 16 bits and sign-extended.
inline int32_t vertexDelta(int32_t from, int32_t to) { return low16(to - from); }

// ---- edge slopes (per row) ----
//
// Truncated: (delta * 256) / dy, toward zero. Map coordinates of the bump and
// double-texture walks: delta * (255 * (1 / dy)) in single precision, rounded
// to nearest, so they cover 255/256 of their difference along an edge while
// starting at value * 256. Quotient (every value of the bump-texture walk, x
// included): delta / (dy / 255) in single precision, rounded. A flat edge
// (dy = 0) has every slope 0. Each rule is one Quad operation (span_simd.h),
// applied to four attributes at once by the walk (WalkSide::between); the
// one-value forms here are those operations on one lane, for x and for tests.

// The reciprocal is the correctly rounded division, so every machine and
// both builds give the same bits.
inline float mapSlopeFactorOf(float reciprocalDy) { return 255.0f * reciprocalDy; }
inline float mapSlopeFactor(int16_t dy) { return mapSlopeFactorOf(1.0f / static_cast<float>(dy)); }
inline float quotientSlopeDivisor(int16_t dy) { return static_cast<float>(dy) / 255.0f; }
inline Quad oneLane(int32_t v) { return quadOf(v, 0, 0, 0); }
inline int32_t edgeSlope(int32_t from, int32_t to, int16_t dy) {
    if (dy == 0) return 0;
    return quadLane(truncatedSmallQuotients(oneLane(vertexDelta(from, to) * fixedOne), dy), 0);
}
inline int32_t mapEdgeSlope(int32_t from, int32_t to, float factor) {
    return quadLane(roundedProducts(oneLane(vertexDelta(from, to)), factor), 0);
}
inline int32_t quotientEdgeSlope(int32_t from, int32_t to, int16_t dy, float divisor) {
    if (dy == 0) return 0;
    return quadLane(roundedQuotients(oneLane(vertexDelta(from, to)), divisor), 0);
}
// The float depth: (to - from) / dy formed in double, rounded to float.
inline float floatEdgeSlope(float from, float to, int16_t dy) {
    return dy == 0 ? 0.0f : static_cast<float>((static_cast<double>(to) - from) / dy);
}

// Which rule a walk's values follow.
struct SlopeRules {
    uint32_t mapCoordinates = 0;   // attributes walked 255/256 of the way (edges) with rounded row slopes
    bool quotients = false;        // every value, x included, by the quotient rules
    uint32_t wholeUnits = 0;       // attributes handed to the row as integer parts, cut by whole units
};

// ---- row slopes (per pixel) and the left cut ----
//
// Truncated: (right - left) / width, toward zero (the width is positive, so
// the division cannot overflow). Map coordinates: the 32-bit difference in
// single precision divided by the width, rounded to nearest. Quotient: both
// ends in single precision, subtracted and divided there, rounded. The left
// cut advances a value by slope * (columns cut) modulo 2^32 (by whole units
// for the attributes handed over as integer parts). The row's cut (cutRow,
// span.h) applies them to four attributes at once; the one-value forms:
inline int32_t spanSlope(int32_t left, int32_t right, int32_t width) {
    return quadLane(truncatedQuotients(oneLane(wrapSub(right, left)), width), 0);
}
inline int32_t mapSpanSlope(int32_t left, int32_t right, int32_t width) {
    return quadLane(roundedQuotients(oneLane(wrapSub(right, left)), static_cast<float>(width)), 0);
}
inline int32_t floatSpanSlope(int32_t left, int32_t right, int32_t width) {
    return quadLane(roundedFloatDifferenceQuotients(oneLane(left), oneLane(right), static_cast<float>(width)), 0);
}
// The float depth's row slope in double rounded to float, and its left cut.
inline float floatSpanSlopeOf(float left, float right, int32_t width) {
    return static_cast<float>((static_cast<double>(right) - left) / width);
}
inline float floatLeftCut(float left, float slope, int32_t cut) {
    return cut ? static_cast<float>(left + static_cast<double>(slope) * cut) : left;
}

// ---- coverage ----
//
// Half-open: a triangle draws rows y0 .. y2-1 and on each row the columns
// xL .. xR-1; a line does not draw its far end. A triangle is dropped before
// the walk only if all three x or all three y are negative; everything else is
// cut row by row to the rows of the target and the columns 0 .. width-1.

template <typename V>
RASTER_INLINE bool rejectTriangle(const V& a, const V& b, const V& c) {
    return (a.x < 0 && b.x < 0 && c.x < 0) || (a.y < 0 && b.y < 0 && c.y < 0);
}

// One row's columns after ordering and cutting.
struct SpanColumns {
    int32_t xL, xR;    // visited columns xL .. xR-1, inside 0 .. width-1
    int32_t width;     // xR - xL before the cuts: the divisor of the per-pixel slopes
    int32_t leftCut;   // columns cut away at the left: the values advance by as many pixels
    bool swapped;      // end B is the left end
};
// An empty row and a row wholly off either side draw nothing (false).
// Otherwise the ends are ordered (xL < xR), the left end is cut to column 0
// and the right end to the screen width.
RASTER_INLINE bool spanColumns(int32_t xA, int32_t xB, int32_t screenWidth, SpanColumns& c) {
    if (xA == xB) return false;
    c.swapped = xB < xA;
    c.xL = c.swapped ? xB : xA;
    c.xR = c.swapped ? xA : xB;
    if (c.xL >= screenWidth || c.xR <= 0) return false;
    c.width = c.xR - c.xL;
    c.leftCut = c.xL < 0 ? -c.xL : 0;
    if (c.xL < 0) c.xL = 0;
    if (c.xR > screenWidth) c.xR = screenWidth;
    return true;
}

// A line is dropped whole if an end has a negative coordinate, an x beyond
// the width or a y beyond the view height (ends on column width or row
// viewHeight are drawn).
inline bool lineEndOutside(int32_t x, int32_t y, int32_t width, int32_t viewHeight) {
    return x < 0 || y < 0 || x > width || y > viewHeight;
}

// ---- depth ----
//
// Smaller is nearer: a pixel passes only where its depth is strictly less
// than the stored one (signed 32-bit, or float in the float-depth mode; an
// equal depth fails, a NaN never passes). A passing pixel stores its depth and
// replaces the pixel; nothing is blended.
template <typename Z>
RASTER_INLINE auto depthPasses(Z z, Z stored) {
    return lessThan(z, stored);
}

// ---- 512 x 512 maps ----

// The four maps (LightMap, EnvironmentMap, TextureMap, BumpMap) are row-major,
// 512 texels a row, texel (column u, row v) at index v * 512 + u.
constexpr uint32_t mapSide = 512;
constexpr int mapRowShift = 9;   // index = row << mapRowShift | column
constexpr uint32_t mapTexelCount = mapSide * mapSide;   // 262,144
// Reducing a linear texel index modulo 512 x 512 is a mask.
constexpr uint32_t mapIndexMask = mapTexelCount - 1;
static_assert((mapTexelCount & mapIndexMask) == 0, "map size must be a power of two");
static_assert(1u << mapRowShift == mapSide);

// The index of the texel under 24.8 map coordinates u, v:
// (floor(v) * 512 + floor(u)) modulo 512 * 512, wrapping on the linear index,
// so a u of 512 reads column 0 of the next row and rows wrap bottom to top.
// floor(v) * 512 is v * 2 with its low nine bits cleared (modulo 2^32).
template <typename L>
RASTER_INLINE L texelIndex(L u, L v) {
    static_assert(mapRowShift == fixedShift + 1);
    return ((shiftLeft<1>(v) & L::splat(~static_cast<int32_t>(mapSide - 1))) + shiftRight<fixedShift>(u)) &
           L::splat(static_cast<int32_t>(mapIndexMask));
}
// A column and row as the two 16-bit halves of a word lie within 0..511
// exactly when none of these bits is set (a negative half has its top bit set).
constexpr uint32_t offMapWordBits = (0xFFFFu & ~(mapSide - 1)) * 0x10001u;
static_assert(offMapWordBits == 0xFE00FE00u);
// A vertex's map coordinate within 0..511 in both axes. The or of several
// coordinates is inside exactly when each of them is.
inline bool insideMap(uint32_t coord) { return (coord & offMapWordBits) == 0; }

// ---- the bump look-up ----
//
// The four BumpMap neighbours of texel i on the linear index, wrapping modulo
// 512 * 512 (left of column 0 is the end of the row above), give the slope
// du = left - right and dv = upper - lower, each in -255..255. A slope map
// holds them for every texel, du in the low and dv in the high 16 bits, so
// that a pixel reads one word where it would read four heights.
inline uint32_t bumpSlopeAt(const uint8_t* bumpMap, uint32_t i) {
    auto height = [bumpMap, i](uint32_t k) { return static_cast<int32_t>(bumpMap[(i + k) & mapIndexMask]); };
    const int32_t du = height(-1u) - height(1), dv = height(-mapSide) - height(mapSide);
    return static_cast<uint16_t>(du) | static_cast<uint32_t>(static_cast<uint16_t>(dv)) << 16;
}
// The slope map of a whole BumpMap (mapTexelCount words).
inline void buildBumpSlopes(const uint8_t* bumpMap, uint32_t* slopes) {
    for (uint32_t i = 0; i < mapTexelCount; ++i) slopes[i] = bumpSlopeAt(bumpMap, i);
}
// A map framed by one black texel on every side, as the bump look-up reads
// the EnvironmentMap: 514 x 514 texels, row-major. Its origin, the place of
// texel (0, 0), reads texel (column, row) at row * 514 + column for column
// and row in -1..512; those on -1 or 512 are the frame.
constexpr int32_t framedSide = static_cast<int32_t>(mapSide) + 2;
constexpr uint32_t framedTexelCount = framedSide * framedSide;
inline const uint32_t* framedOrigin(const uint32_t* framed) { return framed + framedSide + 1; }
inline void buildFramedMap(const uint32_t* map, uint32_t* framed) {
    for (int32_t row = -1; row <= static_cast<int32_t>(mapSide); ++row)
        for (int32_t column = -1; column <= static_cast<int32_t>(mapSide); ++column) {
            const bool onMap = (static_cast<uint32_t>(row) | static_cast<uint32_t>(column)) < mapSide;
            framed[(row + 1) * framedSide + column + 1] = onMap ? map[row * mapSide + column] : 0;
        }
}
// The colour under texture coordinates tu, tv and normal coordinates nu, nv:
// the EnvironmentMap texel at column floor(nu) + du, row floor(nv) + dv, with
// the slope of texel (floor(tu), floor(tv)), or black (0) where that place is
// off the map. The map is read through its framed copy (`framedEnvironment`
// its origin).
template <typename L>
RASTER_INLINE L bumpedEnvironment(const uint32_t* bumpSlopes, const uint32_t* framedEnvironment, L tu, L tv, L nu,
                                  L nv) {
    constexpr int32_t side = static_cast<int32_t>(mapSide);
    static_assert(framedSide == (1 << mapRowShift) + 2);
    const L slope = gather(bumpSlopes, texelIndex(tu, tv));
    if constexpr (L::width == 1) {
        // A place off the map is black, and not read.
        const L column = shiftRight<fixedShift>(nu) + shiftRight<16>(shiftLeft<16>(slope));
        const L row = shiftRight<fixedShift>(nv) + shiftRight<16>(slope);
        const auto onMap = equalLanes((column | row) & L::splat(-side), L::splat(0));
        const L offset = shiftLeft<mapRowShift>(row) + shiftLeft<1>(row) + column;
        return keepLanes(onMap, gatherAround(framedEnvironment, keepLanes(onMap, offset)));
    } else {
        // The same place with column and row as the two 16-bit halves of a
        // lane, du and dv added where the slope word holds them, then clamped
        // to the frame. The integer parts of nu and nv are saturated to 16
        // bits first (one that saturates gives a place off the map, before
        // and after). The sums lie within -33023..33022, so they wrap (modulo
        // 2^16) into 0..511 only where the exact place is on the map; the
        // clamp moves every other place onto the frame.
        const L place = clampWords<-1, side>(
            addWords(saturatedWordPairs(shiftRight<fixedShift>(nu), shiftRight<fixedShift>(nv)), slope));
        return gatherAround(framedEnvironment, weightedWordSum<framedSide>(place));
    }
}
