// Every filler and depth-tested line against a plain restatement of its rules,
// on seeded random faces (on screen, partly off every edge, anywhere in 16
// bits) over random stored depths, through both spans.
//
// The restatement shares nothing with the rasterisers but the packed-vertex
// helpers: it sorts with the exchange sort, walks rows y0 .. y2-1 one by one
// (no skipping of rows above the screen), cuts and visits every pixel one at
// a time, and forms each slope by the rule its filler names: truncated
// (delta * 256) / dy on the edges and (right - left) / width on the spans;
// delta * (255 * (1 / dy)) and the single-precision span quotient of the map
// coordinates of the bump and double-texture fillers; delta / (dy / 255) and
// (float(right) - float(left)) / width for everything in the bump-texture
// filler. 32-bit values wrap; 16-bit vertex differences are sign-extended.
// Any difference in a frame or depth word fails the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "combined_fillers.h"
#include "raster_calls.h"
#include "raster_canvas.h"

namespace {

// ---- arithmetic as the rules state it ----

int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// Adding in 64 bits and then narrowing makes overflow wrap modulo 2^32; a plain int32_t addition
// that overflowed would be undefined behaviour.
int32_t sum(int32_t a, int32_t b) { return wrap(int64_t(a) + b); }
int32_t product(int32_t a, int32_t b) { return wrap(int64_t(a) * b); }
// To nearest, ties to even; 0x80000000 outside the 32-bit range (the filler's choice there).
int32_t nearest(float f) {
    // The range test is negated so that NaN, which fails both comparisons, also takes this exit.
    // Casting such a value to int32_t would be undefined.
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
    // nearbyint follows the current rounding mode, which by default sends ties to the even
    // neighbour: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int32_t>(std::nearbyint(f));
}
// Only the low 16 bits of the difference survive, so far-apart ends change sign: from -32768 to
// 32767 is 65535, which comes back as -1.
int32_t delta16(int32_t from, int32_t to) { return static_cast<int16_t>(static_cast<uint16_t>(to - from)); }
uint32_t saturate(int32_t v) { return v < 0 ? 0u : v > 255 ? 255u : static_cast<uint32_t>(v); }
// Multiplies the four bytes separately, the top one included. Dividing by 256 rather than 255
// means 255 times 255 gives 254, so full white darkens slightly.
uint32_t byteProducts(uint32_t a, uint32_t b) {
    uint32_t r = 0;
    for (int s = 0; s < 32; s += 8) r |= (((a >> s) & 255) * ((b >> s) & 255) / 256) << s;
    return r;
}
// Texel (floor(u), floor(v)) of 24.8 coordinates, the linear index modulo 512 * 512.
uint32_t wrappedTexel(int32_t u, int32_t v) {
    // The index is made unsigned before the modulo, so a negative one comes round from the end of
    // the map: u = -1, v = 0 gives index -1 and so texel 262143. A u of 512 runs on into the next
    // row instead of returning to the start of its own.
    return static_cast<uint32_t>(wrap(int64_t(v >> 8) * 512 + (u >> 8))) % (512u * 512u);
}
int16_t coordU(uint32_t c) { return static_cast<int16_t>(c & 0xFFFF); }
int16_t coordV(uint32_t c) { return static_cast<int16_t>(c >> 16); }

// ---- the triangle skeleton ----

enum class EdgeRule { truncated, mapFactor, quotient };
// mapQuotient takes the difference in wrapping integers and converts it once; bothFloat converts
// each end first, so large ends can round before they are subtracted.
enum class SpanRule { truncated, mapQuotient, bothFloat };

// The longest list in use is the seven values of quotientRules; a Rules with n above this would
// run past the arrays.
constexpr int maxValues = 8;
struct Vertex {
    int16_t x, y;
    int32_t q[maxValues];   // 16-bit vertex values
};
// One triangle edge at the current row. Position and values are 24.8 fixed point, and dx and dq
// are what one row adds to them.
struct Side {
    int32_t x, dx;
    int32_t q[maxValues], dq[maxValues];
};
// The first n entries of edge and span are in use, and entry i governs value i of the vertices.
// The outline has its own rule in xRule. Value 0 is the depth, which the pixel callbacks pass to
// passes().
struct Rules {
    int n;
    EdgeRule xRule;
    EdgeRule edge[maxValues];
    SpanRule span[maxValues];
};

// Change per row in 24.8. For a delta of 10 over 3 rows, truncated gives 2560 / 3 = 853, while the
// other two give 850 because they scale by 255. Those two differ from each other only in how the
// float steps round. The 16-bit delta times 256 stays within 2^23, so the integer product cannot
// overflow.
int32_t edgeSlope(EdgeRule r, int32_t from, int32_t to, int16_t dy) {
    // A side without height has no rows to step through, so its slope is never applied; returning
    // here avoids the division by zero.
    if (dy == 0) return 0;
    const int32_t delta = delta16(from, to);
    switch (r) {
        case EdgeRule::truncated: return delta * 256 / dy;
        case EdgeRule::mapFactor: return nearest(static_cast<float>(delta) * (255.0f * (1.0f / static_cast<float>(dy))));
        case EdgeRule::quotient: return nearest(static_cast<float>(delta) / (static_cast<float>(dy) / 255.0f));
    }
    return 0;
}

// Change per column of values that are already 24.8, so there is no further scaling. The width
// must be above zero; spanRow makes sure of it by leaving on equal columns and ordering the two
// ends first.
int32_t spanSlope(SpanRule r, int32_t left, int32_t right, int32_t width) {
    switch (r) {
        case SpanRule::truncated: return wrap(int64_t(right) - left) / width;
        case SpanRule::mapQuotient:
            return nearest(static_cast<float>(wrap(int64_t(right) - left)) / static_cast<float>(width));
        case SpanRule::bothFloat:
            return nearest((static_cast<float>(right) - static_cast<float>(left)) / static_cast<float>(width));
    }
    return 0;
}

Side sideFrom(const Vertex& from, const Vertex& to, const Rules& rules) {
    Side s;
    // The height wraps to 16 bits like the other vertex differences, so a side taller than 32767
    // rows gets a negative dy: from y -20000 to 20000 it is -25536.
    const int16_t dy = static_cast<int16_t>(static_cast<uint16_t>(to.y - from.y));
    s.x = wrap(int64_t(from.x) * 256);
    s.dx = edgeSlope(rules.xRule, from.x, to.x, dy);
    for (int i = 0; i < rules.n; ++i) {
        s.q[i] = wrap(int64_t(from.q[i]) * 256);
        s.dq[i] = edgeSlope(rules.edge[i], from.q[i], to.q[i], dy);
    }
    return s;
}

// Slopes are added with wrapping sums row after row, so their truncation error accumulates.
// Computing start + row * slope from an exact slope would give other pixels.
void stepSide(Side& s, int n) {
    s.x = sum(s.x, s.dx);
    for (int i = 0; i < n; ++i) s.q[i] = sum(s.q[i], s.dq[i]);
}

// Sort, reject, and row(y, A, B) for every row y0 .. y2-1.
template <typename Row>
void walkRows(Vertex p0, Vertex p1, Vertex p2, const Rules& rules, Row row) {
    // Vertices with equal y are not exchanged, so ties keep the order that the last exchanges
    // left. That order decides which vertex starts each side, and with it the rounding. Heights 3,
    // 2, 1 go through 2, 3, 1 and 2, 1, 3 to 1, 2, 3.
    for (;;) {
        if (p0.y > p1.y) std::swap(p0, p1);
        if (p1.y <= p2.y) break;
        std::swap(p1, p2);
    }
    // Only faces wholly left of or wholly above the screen are dropped here. Those beyond the
    // right or bottom edge are walked, and spanRow discards their rows one at a time.
    if ((p0.x < 0 && p1.x < 0 && p2.x < 0) || (p0.y < 0 && p1.y < 0 && p2.y < 0)) return;
    // Side a spans the full height from p0 to p2, and b covers the upper part only. Neither is
    // known to be the left one; the row callback sorts that out.
    Side a = sideFrom(p0, p2, rules), b = sideFrom(p0, p1, rules);
    for (int y = p0.y; y < p1.y; ++y, stepSide(a, rules.n), stepSide(b, rules.n)) row(y, a, b);
    // The lower side starts afresh at p1, without the error gathered on the upper one, while a
    // carries on unbroken. With p0.y equal to p1.y the first loop runs no rows and this is the
    // only short side used.
    b = sideFrom(p1, p2, rules);
    for (int y = p1.y; y < p2.y; ++y, stepSide(a, rules.n), stepSide(b, rules.n)) row(y, a, b);
}

// The arithmetic shift rounds towards minus infinity, so x = -1 (just left of zero) is column -1
// and not 0. The result is then cut to 16 bits, so a position that has run out of range wraps.
int16_t column(const Side& s) { return static_cast<int16_t>(s.x >> 8); }

// The span of one row: pixel(x, values) for each visited column, left to right.
template <typename Pixel>
void spanRow(int y, const Side& a, const Side& b, const Rules& rules, Pixel pixel) {
    int32_t xL = column(a), xR = column(b);
    const int32_t *left = a.q, *right = b.q;
    if (y < 0 || y >= screen.viewHeight || xL == xR) return;
    // The value pointers change places together with the columns, so each end keeps its own depth
    // and attributes.
    if (xL > xR) std::swap(xL, xR), std::swap(left, right);
    // The right column is exclusive, so a span that ends at column 0 covers nothing on screen.
    if (xL >= screen.screenWidth || xR <= 0) return;
    int32_t q[maxValues], dq[maxValues];
    for (int i = 0; i < rules.n; ++i) {
        // The slope comes from the full width, before either cut; using the clipped width would
        // change the gradient of faces that overhang the screen.
        dq[i] = spanSlope(rules.span[i], left[i], right[i], xR - xL);
        // Moves the value on to column 0 in one product. With xL = -3, a left value of 1000 and a
        // slope of 100, the span starts at 1300.
        q[i] = xL < 0 ? sum(left[i], product(dq[i], -xL)) : left[i];
    }
    // This has to follow the loop above, which still needs the uncut xL for both the width and the
    // shift.
    if (xL < 0) xL = 0;
    if (xR > screen.screenWidth) xR = screen.screenWidth;
    for (int32_t x = xL; x < xR; ++x) {
        pixel(x, q);
        for (int i = 0; i < rules.n; ++i) q[i] = sum(q[i], dq[i]);
    }
}

size_t place(int x, int y) { return static_cast<size_t>(y) * screen.screenWidth + static_cast<size_t>(x); }
// The test is strict, so a pixel at equal depth leaves the earlier one standing. The depth is
// stored here, before the caller works out a colour, so a caller must write the frame whenever
// this returns true.
bool passes(Canvas& k, size_t at, int32_t z) {
    if (!(z < k.depth[at])) return false;
    k.depth[at] = z;
    return true;
}

// The pushed EnvironmentMap look-up of the bump fillers; false off the map.
bool pushedTexel(const FillerMaps& m, int32_t tu, int32_t tv, int32_t nu, int32_t nv, uint32_t& out) {
    const int32_t i = wrap(int64_t(tv >> 8) * 512 + (tu >> 8));
    // Heights of neighbouring texels, by linear offset: 1 is a column and 512 a row. The index
    // wraps over the whole map, so the left neighbour of column 0 is the last texel of the row
    // before.
    auto height = [&](int k) { return int(m.bump[static_cast<uint32_t>(sum(i, k)) % (512u * 512u)]); };
    // The slope of the height map displaces the normal coordinate. A normal column of 255 with
    // heights 10 on the left and 4 on the right reads environment column 261.
    const int64_t col = int64_t(nu >> 8) + height(-1) - height(1), row = int64_t(nv >> 8) + height(-512) - height(512);
    // Unlike wrappedTexel, the displaced position is not brought back onto the map; the caller
    // paints black when this fails.
    if (col < 0 || col > 511 || row < 0 || row > 511) return false;
    out = m.environment[row * 512 + col];
    return true;
}

constexpr Rules truncatedRules(int n) {
    Rules r{n, EdgeRule::truncated, {}, {}};
    for (int i = 0; i < n; ++i) r.edge[i] = EdgeRule::truncated, r.span[i] = SpanRule::truncated;
    return r;
}
// Depth as in the flat filler, then texture u, v, normal u, v 255/256 of the way.
constexpr Rules mapWalkRules() {
    Rules r = truncatedRules(5);
    for (int i = 1; i < 5; ++i) r.edge[i] = EdgeRule::mapFactor, r.span[i] = SpanRule::mapQuotient;
    return r;
}
constexpr Rules quotientRules() {
    // The outline uses the quotient rule as well, so the columns also advance by 255 instead of
    // 256 parts: 10 columns over one row is a step of 2550, not 2560.
    Rules r{7, EdgeRule::quotient, {}, {}};
    for (int i = 0; i < 7; ++i) r.edge[i] = EdgeRule::quotient, r.span[i] = SpanRule::bothFloat;
    return r;
}

// The order of the list fixes the indices that the pixel callbacks read, and it must match the
// order in the Rules passed to walkRows. At most maxValues entries fit; those not given stay zero.
Vertex vertexOf(const FaceVertex& v, std::initializer_list<int32_t> values) {
    Vertex out{static_cast<int16_t>(v.x), static_cast<int16_t>(v.y), {}};
    int i = 0;
    for (int32_t q : values) out.q[i++] = q;
    return out;
}

// ---- each filler's rules ----

void flatByRules(Canvas& k, const FillerMaps&, const Face3& f) {
    const Rules rules = truncatedRules(1);
    // Bits of the second vertex's colour go into the top byte, and the Flat test passes the filler
    // the same word. The expected pixel has 255 there whatever they are, so a filler that let them
    // through would fail wherever they differ.
    const uint32_t colour = f[0].colour | f[1].colour << 24;
    walkRows(vertexOf(f[0], {zOf(f[0])}), vertexOf(f[1], {zOf(f[1])}), vertexOf(f[2], {zOf(f[2])}), rules,
             [&](int y, const Side& a, const Side& b) {
                 spanRow(y, a, b, rules, [&](int x, const int32_t* q) {
                     if (passes(k, place(x, y), q[0])) k.frame[place(x, y)] = colour | 0xFF000000u;
                 });
             });
}

// The channels cross to the span as integer parts and its left cut moves them by whole units.
void gouraudByRules(Canvas& k, const FillerMaps&, const Face3& f) {
    auto vertex = [](const FaceVertex& v) {
        const GouraudVertexShade s = shadeOf(v);
        return vertexOf(v, {s.z, s.red, s.green, s.blue});
    };
    walkRows(vertex(f[0]), vertex(f[1]), vertex(f[2]), truncatedRules(4), [&](int y, const Side& a, const Side& b) {
        int32_t xL = column(a), xR = column(b);
        if (y < 0 || y >= screen.viewHeight || xL == xR) return;
        int32_t zL = a.q[0], zR = b.q[0], cL[3], cR[3];
        // The channel fractions are dropped here, once per row and on both sides, while the depth
        // keeps its own. This is why the general spanRow cannot serve this filler.
        for (int c = 0; c < 3; ++c) cL[c] = static_cast<int16_t>(a.q[1 + c] >> 8), cR[c] = static_cast<int16_t>(b.q[1 + c] >> 8);
        if (xL > xR) {
            std::swap(xL, xR);
            std::swap(zL, zR);
            for (int c = 0; c < 3; ++c) std::swap(cL[c], cR[c]);
        }
        if (xL >= screen.screenWidth || xR <= 0) return;
        const int32_t dz = wrap(int64_t(zR) - zL) / (xR - xL);
        int32_t dc[3];
        // Built from whole units: channels 10 and 20 over 3 columns give 2560 / 3 = 853 per
        // column.
        for (int c = 0; c < 3; ++c) dc[c] = (cR[c] - cL[c]) * 256 / (xR - xL);
        if (xL < 0) {
            zL = sum(zL, product(dz, -xL));
            // The shift down drops the fraction of the move. With a slope of 853 and xL = -2 the
            // move is 1706 >> 8 = 6, so a channel of 10 starts at 16 rather than at 16.66.
            for (int c = 0; c < 3; ++c) cL[c] += product(dc[c], -xL) >> 8;
            xL = 0;
        }
        if (xR > screen.screenWidth) xR = screen.screenWidth;
        for (int32_t i = 0; i < xR - xL; ++i) {
            uint32_t rgb = 0;
            // Multiplying by i equals adding the slope i times, because both wrap modulo 2^32. Red
            // lands in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
            for (int c = 0; c < 3; ++c) rgb |= saturate(sum(product(cL[c], 256), product(i, dc[c])) >> 8) << (16 - 8 * c);
            if (passes(k, place(xL + i, y), sum(zL, product(i, dz)))) k.frame[place(xL + i, y)] = 0xFF000000u | rgb;
        }
    });
}

void mappedByRules(Canvas& k, const FillerMaps& m, const Face3& f) {
    // One coordinate outside 0..511 at any vertex drops the whole face, before a depth is touched.
    for (const FaceVertex& v : f)
        for (int c : {coordU(v.texCoord), coordV(v.texCoord)})
            if (c < 0 || c >= 512) return;
    auto vertex = [](const FaceVertex& v) { return vertexOf(v, {zOf(v), coordU(v.texCoord), coordV(v.texCoord)}); };
    const Rules rules = truncatedRules(3);
    walkRows(vertex(f[0]), vertex(f[1]), vertex(f[2]), rules, [&](int y, const Side& a, const Side& b) {
        spanRow(y, a, b, rules, [&](int x, const int32_t* q) {
            if (passes(k, place(x, y), q[0])) k.frame[place(x, y)] = m.texture[wrappedTexel(q[1], q[2])];
        });
    });
}

// Value order shared by the bump and double-texture rules: depth 0, texture 1 and 2, normal 3 and
// 4, as mapWalkRules expects.
Vertex mapWalkVertex(const FaceVertex& v) {
    return vertexOf(v, {zOf(v), coordU(v.texCoord), coordV(v.texCoord), coordU(v.normalCoord), coordV(v.normalCoord)});
}

void bumpByRules(Canvas& k, const FillerMaps& m, const Face3& f) {
    const Rules rules = mapWalkRules();
    walkRows(mapWalkVertex(f[0]), mapWalkVertex(f[1]), mapWalkVertex(f[2]), rules, [&](int y, const Side& a, const Side& b) {
        spanRow(y, a, b, rules, [&](int x, const int32_t* q) {
            uint32_t e;
            // A pixel whose look-up falls off the map is still drawn, in black, and its depth is
            // already stored, so it hides what lies behind it.
            if (passes(k, place(x, y), q[0])) k.frame[place(x, y)] = pushedTexel(m, q[1], q[2], q[3], q[4], e) ? e : 0u;
        });
    });
}

void doubleTextureByRules(Canvas& k, const FillerMaps& m, const Face3& f) {
    const Rules rules = mapWalkRules();
    walkRows(mapWalkVertex(f[0]), mapWalkVertex(f[1]), mapWalkVertex(f[2]), rules, [&](int y, const Side& a, const Side& b) {
        spanRow(y, a, b, rules, [&](int x, const int32_t* q) {
            if (passes(k, place(x, y), q[0]))
                k.frame[place(x, y)] =
                    byteProducts(m.texture[wrappedTexel(q[1], q[2])], m.environment[wrappedTexel(q[3], q[4])]);
        });
    });
}

// The texture set differs from the bump set here, to show the two are walked apart.
std::array<uint32_t, 3> textureSet(const Face3& f) { return {f[2].normalCoord, f[0].texCoord, f[1].normalCoord}; }

void bumpTextureByRules(Canvas& k, const FillerMaps& m, const Face3& f) {
    const std::array<uint32_t, 3> tex = textureSet(f);
    // Takes an index rather than a vertex because the separate texture set is held per corner.
    // Packing it into the values here lets it travel with its vertex through the sort.
    auto vertex = [&](int i) {
        const FaceVertex& v = f[i];
        return vertexOf(v, {zOf(v), coordU(v.texCoord), coordV(v.texCoord), coordU(v.normalCoord),
                            coordV(v.normalCoord), coordU(tex[i]), coordV(tex[i])});
    };
    const Rules rules = quotientRules();
    walkRows(vertex(0), vertex(1), vertex(2), rules, [&](int y, const Side& a, const Side& b) {
        spanRow(y, a, b, rules, [&](int x, const int32_t* q) {
            if (!passes(k, place(x, y), q[0])) return;
            uint32_t e;
            k.frame[place(x, y)] =
                pushedTexel(m, q[1], q[2], q[3], q[4], e) ? byteProducts(e, m.texture[wrappedTexel(q[5], q[6])]) : 0u;
        });
    });
}

// Channels outside 0..255 (reachable only where 16-bit differences wrap) are
// saturated, as the filler does; its top byte is its own choice and not compared.
void gouraudTextureByRules(Canvas& k, const FillerMaps& m, const Face3& f) {
    auto vertex = [](const FaceVertex& v) {
        const GouraudVertexShade s = shadeOf(v);
        return vertexOf(v, {s.z, s.red, s.green, s.blue, coordU(v.texCoord), coordV(v.texCoord)});
    };
    const Rules rules = truncatedRules(6);
    walkRows(vertex(f[0]), vertex(f[1]), vertex(f[2]), rules, [&](int y, const Side& a, const Side& b) {
        spanRow(y, a, b, rules, [&](int x, const int32_t* q) {
            if (!passes(k, place(x, y), q[0])) return;
            const uint32_t t = m.texture[wrappedTexel(q[4], q[5])];
            uint32_t rgb = 0;
            // The shade keeps its fraction along edges and spans and loses it only here, unlike in
            // gouraudByRules. Full texel times full shade gives 255 * 255 / 256 = 254.
            for (int c = 0; c < 3; ++c) rgb |= ((t >> (16 - 8 * c) & 255) * saturate(q[1 + c] >> 8) / 256) << (16 - 8 * c);
            k.frame[place(x, y)] = rgb;
        });
    });
}

// ---- random faces ----

class FaceSource {
public:
    // The same seed repeats the same faces with one standard library, but uniform_int_distribution
    // is not specified bit for bit, so another library may produce other faces.
    explicit FaceSource(uint32_t seed) : rng(seed) {}
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    Face3 next(int width, int view) {
        Face3 f;
        // Chosen once for the whole face, so its three corners share a range: small overhang,
        // large overhang, full 16 bits, or around the origin.
        const int kind = pick(0, 4);
        for (FaceVertex& v : f) {
            v.x = coordinate(kind, width);
            v.y = coordinate(kind, view);
            // Three depths in four are modest and the rest cover the 16-bit range, where
            // differences between corners can wrap.
            v.z = pick(0, 3) == 0 ? pick(-32768, 32767) : pick(0, 3000);
            v.texCoord = mapCoord();
            v.normalCoord = mapCoord();
            v.colour = static_cast<uint32_t>(rng()) & 0xFFFFFFu;
        }
        return f;
    }

private:
    int coordinate(int kind, int extent) {
        switch (kind) {
            case 0: return pick(-8, extent + 8);
            case 1: return pick(-3 * extent, 4 * extent);
            case 2: return pick(-32768, 32767);
            case 3: return pick(-300, 300);
            default: return pick(-4, extent + 4);
        }
    }
    // Mostly on the map or just off it, now and then any 32 bits.
    uint32_t mapCoord() {
        if (pick(0, 15) == 0) return static_cast<uint32_t>(rng());
        // Reaches 9 texels past the map on both sides (511 + 9 = 520), enough to exercise wrapping
        // and the rejection in mappedByRules while most faces still draw.
        return packMapCoord(static_cast<int16_t>(pick(-9, 520)), static_cast<int16_t>(pick(-9, 520)));
    }
    std::mt19937 rng;
};

constexpr int canvasWidth = 61, canvasView = 37;   // odd, so spans end in every tail length

// First differing place, as "x,y frame/depth filler vs rules".
std::string firstDifference(const Canvas& a, const Canvas& b) {
    for (size_t i = 0; i < a.frame.size(); ++i)
        if (a.frame[i] != b.frame[i] || a.depth[i] != b.depth[i])
            return std::to_string(i % canvasWidth) + "," + std::to_string(i / canvasWidth) + ": " +
                   std::to_string(a.frame[i]) + "/" + std::to_string(a.depth[i]) + " vs " + std::to_string(b.frame[i]) +
                   "/" + std::to_string(b.depth[i]);
    return "none";
}

// Runs filler and rules on the same face over the same stored depths and compares whole buffers.
// comparedBits masks the frame words on both sides, for fillers whose top byte is not part of the
// rule.
void expectFillerFollowsRules(const char* name, uint32_t seed, DrawFace filler, DrawFace rules,
                              uint32_t comparedBits = 0xFFFFFFFFu) {
    static const OwnMaps maps = randomMaps(99);
    const FillerMaps m = maps.maps();
    FaceSource source(seed);
    // spanPath is shared global state that the fillers read, so the loop below overwrites it and
    // the old value is kept for the end.
    const SpanPath saved = spanPath;
    int drawn = 0;
    for (int n = 0; n < 1500; ++n) {
        const Face3 f = source.next(canvasWidth, canvasView);
        // The depth buffer has 100 rows below the view, and they are compared too, so a filler
        // that writes under viewHeight is noticed.
        std::vector<int32_t> stored(static_cast<size_t>(canvasWidth) * (canvasView + 100), depthClear);
        // About half the faces meet a cleared buffer. The others meet random depths around the
        // common 24.8 range (3000 * 256 = 768000), so that pixels both pass and fail within a
        // span.
        if (source.pick(0, 1))
            for (int32_t& z : stored) z = source.pick(-40000, 800000);
        for (SpanPath path : {SpanPath::scalar, SpanPath::simd}) {
            Canvas got(canvasWidth, canvasView), want(canvasWidth, canvasView);
            got.depth = stored;
            want.depth = stored;
            spanPath = path;
            filler(got, m, f);
            rules(want, m, f);
            for (uint32_t& p : got.frame) p &= comparedBits;
            for (uint32_t& p : want.frame) p &= comparedBits;
            ASSERT_TRUE(got.frame == want.frame && got.depth == want.depth)
                << name << " face " << n << (path == SpanPath::simd ? " four-wide" : " one-wide") << " ("
                << f[0].x << "," << f[0].y << ") (" << f[1].x << "," << f[1].y << ") (" << f[2].x << "," << f[2].y
                << "), first difference at " << firstDifference(got, want);
            // Counts runs that changed a depth, so one face can count twice, once per span path;
            // the ceiling is 3000. Without the check on this count, a test whose faces all missed
            // the screen would pass.
            drawn += got.depth != stored;
        }
    }
    spanPath = saved;
    EXPECT_GT(drawn, 1000) << name << ": too few faces reached the screen to mean anything";
}

}  // namespace

TEST(FillersFollowTheirRules, Flat) {
    expectFillerFollowsRules("flat", 1, [](Canvas& k, const FillerMaps&, const Face3& f) {
        fillFlatTriangle(k.frame.data(), k.depth.data(), pointOf(f[0]), pointOf(f[1]), pointOf(f[2]), zOf(f[0]),
                         zOf(f[1]), zOf(f[2]), f[0].colour | f[1].colour << 24);
    }, flatByRules);
}

TEST(FillersFollowTheirRules, Gouraud) {
    expectFillerFollowsRules("gouraud", 2, [](Canvas& k, const FillerMaps&, const Face3& f) {
        fillGouraudTriangle(k.frame.data(), k.depth.data(), pointOf(f[0]), pointOf(f[1]), pointOf(f[2]), shadeOf(f[0]),
                            shadeOf(f[1]), shadeOf(f[2]));
    }, gouraudByRules);
}

TEST(FillersFollowTheirRules, Mapped) {
    expectFillerFollowsRules("mapped", 3, [](Canvas& k, const FillerMaps& m, const Face3& f) {
        fillMappedTriangle(k.frame.data(), m.texture, k.depth.data(), pointOf(f[0]), pointOf(f[1]), pointOf(f[2]),
                           f[0].texCoord, f[1].texCoord, f[2].texCoord, zOf(f[0]), zOf(f[1]), zOf(f[2]));
    }, mappedByRules);
}

TEST(FillersFollowTheirRules, Bump) { expectFillerFollowsRules("bump", 4, drawBump, bumpByRules); }

TEST(FillersFollowTheirRules, DoubleTexture) {
    expectFillerFollowsRules("double texture", 5, drawDoubleTexture, doubleTextureByRules);
}

TEST(FillersFollowTheirRules, BumpTexture) {
    expectFillerFollowsRules("bump texture", 6, [](Canvas& k, const FillerMaps& m, const Face3& f) {
        drawBumpTextureApart(k, m, f, textureSet(f));
    }, bumpTextureByRules);
}

TEST(FillersFollowTheirRules, GouraudTexture) {
    // The mask leaves out the top byte, which the rules write as zero and the filler sets in its
    // own way.
    expectFillerFollowsRules("gouraud texture", 7, drawGouraudTexture, gouraudTextureByRules, 0x00FFFFFFu);
}

// ---- the float-depth filler ----

namespace {

// Depth in single precision: edge slopes formed in double and rounded, one
// float sum a row; along a row lane k of the first group is zL + k * dz, each
// later group adds 4 * dz, the last pixels take the lanes the groups reached.
void floatDepthByRules(Canvas& k, std::vector<float>& depth, const ScreenPoint (&p)[3], const float (&z)[3]) {
    struct FloatVertex {
        int16_t x, y;
        float z;
    } v[3];
    for (int i = 0; i < 3; ++i) v[i] = {screenPointX(p[i]), screenPointY(p[i]), z[i]};
    for (;;) {
        if (v[0].y > v[1].y) std::swap(v[0], v[1]);
        if (v[1].y <= v[2].y) break;
        std::swap(v[1], v[2]);
    }
    if ((v[0].x < 0 && v[1].x < 0 && v[2].x < 0) || (v[0].y < 0 && v[1].y < 0 && v[2].y < 0)) return;
    struct FloatSide {
        int32_t x, dx;
        float z, dz;
        // One rounded float addition per row is part of the rule: z + row * dz would round
        // differently and fail the bitwise comparison.
        void step() { x = sum(x, dx), z = z + dz; }
    };
    auto sideFrom = [](FloatVertex from, FloatVertex to) {
        const int16_t dy = static_cast<int16_t>(static_cast<uint16_t>(to.y - from.y));
        // Positions keep the truncated integer slope. The depth difference and quotient are formed
        // in double and rounded to float once.
        return FloatSide{from.x * 256, dy ? delta16(from.x, to.x) * 256 / dy : 0, from.z,
                         dy ? static_cast<float>((double(to.z) - double(from.z)) / dy) : 0.0f};
    };
    auto row = [&](int y, const FloatSide& a, const FloatSide& b) {
        int32_t xL = static_cast<int16_t>(a.x >> 8), xR = static_cast<int16_t>(b.x >> 8);
        float zL = a.z, zR = b.z;
        if (y < 0 || y >= screen.viewHeight || xL == xR) return;
        if (xL > xR) std::swap(xL, xR), std::swap(zL, zR);
        if (xL >= screen.screenWidth || xR <= 0) return;
        const float dz = static_cast<float>((double(zR) - double(zL)) / (xR - xL));
        // The cut is computed in double and rounded once. The comma order matters, since zL needs
        // the negative xL before it is set to 0.
        if (xL < 0) zL = static_cast<float>(double(zL) + double(dz) * -xL), xL = 0;
        if (xR > screen.screenWidth) xR = screen.screenWidth;
        float lanes[4];
        for (int i = 0; i < 4; ++i) {
            // The product is rounded to float before it is added; forming both in one step could
            // change the last bit.
            const float step = static_cast<float>(i) * dz;
            lanes[i] = zL + step;
        }
        for (int32_t x = xL, i = 0; x < xR; ++x, ++i) {
            // After four pixels all lanes move on together. Column xL + 5 is thus (zL + dz) + 4 *
            // dz, which may differ in the last bit from zL + 5 * dz.
            if (i == 4) {
                for (float& lane : lanes) lane = lane + 4.0f * dz;
                i = 0;
            }
            const size_t at = place(x, y);
            if (lanes[i] < depth[at]) depth[at] = lanes[i], k.frame[at] = 0xFF123456u;
        }
    };
    FloatSide a = sideFrom(v[0], v[2]), b = sideFrom(v[0], v[1]);
    for (int y = v[0].y; y < v[1].y; ++y, a.step(), b.step()) row(y, a, b);
    b = sideFrom(v[1], v[2]);
    for (int y = v[1].y; y < v[2].y; ++y, a.step(), b.step()) row(y, a, b);
}

}  // namespace

TEST(FillersFollowTheirRules, FloatDepth) {
    FaceSource source(8);
    const SpanPath saved = spanPath;
    for (int n = 0; n < 1500; ++n) {
        const Face3 f = source.next(canvasWidth, canvasView);
        const ScreenPoint p[3] = {pointOf(f[0]), pointOf(f[1]), pointOf(f[2])};
        float z[3];
        // Dividing by 37 gives depths that mostly have no exact float form, so a different order
        // of rounding shows up in the result.
        for (float& d : z) d = static_cast<float>(source.pick(-200000, 200000)) / 37.0f;
        // The starting depth lies above any vertex depth, as 200000 / 37 is about 5405.
        std::vector<float> stored(static_cast<size_t>(canvasWidth) * (canvasView + 100), 6000.1f);
        if (source.pick(0, 1))
            for (float& d : stored) d = static_cast<float>(source.pick(-200000, 200000)) / 41.0f;
        for (SpanPath path : {SpanPath::scalar, SpanPath::simd}) {
            spanPath = path;
            Canvas got(canvasWidth, canvasView), want(canvasWidth, canvasView);
            // The float depths live in their own vectors; the canvases serve only for their frames
            // here.
            std::vector<float> gotDepth = stored, wantDepth = stored;
            fillFlatTriangleFloatDepth(got.frame.data(), gotDepth.data(), p[0], p[1], p[2], z[0], z[1], z[2], 0x123456);
            floatDepthByRules(want, wantDepth, p, z);
            ASSERT_TRUE(got.frame == want.frame) << "face " << n;
            // Compares bits rather than values, so 0.0 against -0.0 counts as a difference.
            ASSERT_EQ(0, std::memcmp(gotDepth.data(), wantDepth.data(), gotDepth.size() * sizeof(float))) << "face " << n;
        }
    }
    spanPath = saved;
}

// ---- the depth-tested lines ----

namespace {

// The values are borrowed, not copied, so the arrays behind q must outlive the call to
// lineByRules.
struct LinePoint {
    int x, y;
    const int32_t* q;   // depth first, then the carried attributes (16-bit values)
};

// The five cases, each with its own start end, pixel and accumulator.
template <int N, typename Texel>
void lineByRules(Canvas& k, LinePoint e1, LinePoint e2, Texel texel) {
    const int w = screen.screenWidth, h = screen.viewHeight;
    // An end exactly on column w or row h is accepted although no such pixel exists, which is why
    // the pixel loop has its own bounds test. Anything further out drops the whole line.
    for (const LinePoint& e : {e1, e2})
        if (e.x < 0 || e.y < 0 || e.x > w || e.y > h) return;
    enum { vertical, horizontal, diagonal, steep, shallow } kind;
    // True when the line advances one row per pixel. Diagonals come out false and advance by
    // column.
    const bool byY = e1.x == e2.x || (e1.y != e2.y && std::abs(e1.x - e2.x) < std::abs(e1.y - e2.y));
    if (e1.x == e2.x) kind = vertical;
    else if (e1.y == e2.y) kind = horizontal;
    else if (std::abs(e1.x - e2.x) == std::abs(e1.y - e2.y)) kind = diagonal;
    else kind = byY ? steep : shallow;
    const bool e1First = byY ? e1.y < e2.y : e1.x < e2.x;
    const LinePoint s = e1First ? e1 : e2, f = e1First ? e2 : e1;
    // Counts steps, not ends: the pixel at f is left out. Two equal ends are classed as vertical
    // and give n = 0, so nothing is drawn.
    const int n = byY ? f.y - s.y : f.x - s.x;
    if (n == 0) return;
    int32_t q[N], dq[N];
    for (int i = 0; i < N; ++i) q[i] = s.q[i] * 256, dq[i] = delta16(s.q[i], f.q[i]) * 256 / n;
    int32_t acc = kind == steep ? s.x * 256 : s.y * 256;
    // For a steep line from x = 10 to 7 over 4 rows the step is -768 / 4 = -192, and the columns
    // are 10, 9, 8, 7. The shift rounds down, so the column changes on the very first step.
    const int32_t step = kind == steep ? (f.x - s.x) * 256 / n : kind == shallow ? (f.y - s.y) * 256 / n : 0;
    for (int i = 0; i < n; ++i, acc += step) {
        int x = s.x + i, y = s.y;
        if (kind == vertical) x = s.x, y = s.y + i;
        if (kind == diagonal) y = f.y > s.y ? s.y + i : s.y - i;
        if (kind == steep) x = acc >> 8, y = s.y + i;
        if (kind == shallow) y = acc >> 8;
        // Column w of a row is the same address as column 0 of the next: with a width of 61, place
        // (61, 4) is 4 * 61 + 61 = 305, which is row 5, column 0.
        const size_t at = static_cast<size_t>(y) * w + x;
        // Only the view's rows are written: not the row below it, which a
        // pixel on row viewHeight or in column width of its last row addresses.
        if (at < static_cast<size_t>(w) * h && q[0] < k.depth[at]) k.depth[at] = q[0], k.frame[at] = texel(q);
        // Values advance even where the depth test rejected the pixel, or later pixels would take
        // the wrong depth and colour.
        for (int j = 0; j < N; ++j) q[j] += dq[j];
    }
}

}  // namespace

TEST(LinesFollowTheirRules, GouraudAndTextured) {
    FaceSource source(9);
    static const OwnMaps maps = randomMaps(98);
    for (int n = 0; n < 20000; ++n) {
        // Ends reach two places beyond the view, so some lines are rejected and others end exactly
        // on the accepted border.
        int x1 = source.pick(-2, canvasWidth + 2), y1 = source.pick(-2, canvasView + 2);
        int x2 = source.pick(-2, canvasWidth + 2), y2 = source.pick(-2, canvasView + 2);
        if (source.pick(0, 3) == 0) x2 = x1 + source.pick(-3, 3);   // near vertical
        if (source.pick(0, 3) == 0) y2 = y1 + source.pick(-3, 3);   // near horizontal
        if (source.pick(0, 5) == 0) {                                // diagonal
            const int d = source.pick(-20, 20);
            x2 = x1 + d, y2 = y1 + (source.pick(0, 1) ? d : -d);
        }
        const int z1 = source.pick(-32768, 32767), z2 = source.pick(0, 3) ? source.pick(-32768, 32767) : z1;
        Canvas got(canvasWidth, canvasView), want(canvasWidth, canvasView);
        // The random depths span 32768 * 256 = 8388608 either way, the full 24.8 range of a 16-bit
        // line depth.
        for (int32_t& z : got.depth) z = source.pick(0, 1) ? depthClear : source.pick(-8388608, 8388608);
        want.depth = got.depth;
        auto i16 = [](int v) { return static_cast<int16_t>(v); };
        auto channel = [&] { return static_cast<uint16_t>(source.pick(0, 255)); };
        // Odd rounds test the Gouraud line and even rounds the textured one, 10000 each.
        if (n % 2) {
            const GouraudLineEnd e1{i16(x1), i16(y1), i16(z1), channel(), channel(), channel()};
            const GouraudLineEnd e2{i16(x2), i16(y2), i16(z2), channel(), channel(), channel()};
            drawGouraudLine(got.frame.data(), got.depth.data(), e1, e2);
            const int32_t q1[4] = {e1.z, e1.red, e1.green, e1.blue}, q2[4] = {e2.z, e2.red, e2.green, e2.blue};
            lineByRules<4>(want, {x1, y1, q1}, {x2, y2, q2}, [](const int32_t* q) {
                // The top byte stays zero here, unlike the 255 expected of the flat and Gouraud
                // triangles, and it is compared.
                return saturate(q[1] >> 8) << 16 | saturate(q[2] >> 8) << 8 | saturate(q[3] >> 8);
            });
        } else {
            // Coordinates run below 0 and past 511 so that the modulo in wrappedTexel is
            // exercised; lines have no rejection like that of mappedByRules.
            auto coord = [&] { return i16(source.pick(-600, 600)); };
            const TexturedLineEnd e1{i16(x1), i16(y1), i16(z1), coord(), coord()};
            const TexturedLineEnd e2{i16(x2), i16(y2), i16(z2), coord(), coord()};
            drawTexturedLine(got.frame.data(), got.depth.data(), maps.texture.data(), e1, e2);
            const int32_t q1[3] = {e1.z, e1.u, e1.v}, q2[3] = {e2.z, e2.u, e2.v};
            lineByRules<3>(want, {x1, y1, q1}, {x2, y2, q2},
                           [](const int32_t* q) { return maps.texture[wrappedTexel(q[1], q[2])]; });
        }
        ASSERT_TRUE(got.frame == want.frame && got.depth == want.depth)
            << "line " << n << ": (" << x1 << "," << y1 << ") (" << x2 << "," << y2 << ")";
    }
}
