// Seeded random triangles through every filler: every vertex order gives the
// same pixels and depths, the four-wide span and the one-wide span agree on
// every frame and depth word, and nothing is written outside the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>

#include "raster_calls.h"
#include "combined_fillers.h"
#include "raster_canvas.h"

namespace {

constexpr int canvasWidth = 61;   // odd sizes, so spans end in every tail length
constexpr int canvasView = 37;

struct RandomVertex {
    int16_t x, y, z;
    uint32_t attributes;   // a filler's further per-vertex data, from the same draw
    uint32_t face;         // a per-face value (a colour), the same in all three
};

using Triangle = std::array<RandomVertex, 3>;

class TriangleSource {
public:
    explicit TriangleSource(uint32_t seed) : rng(seed) {}

    Triangle next() {
        Triangle t;
        int kind = pick(0, 6);
        for (RandomVertex& v : t) {
            v.x = coordinate(kind, canvasWidth);
            v.y = coordinate(kind, canvasView);
            v.z = static_cast<int16_t>(pick(0, 3) == 0 ? pick(-32768, 32767) : pick(0, 3000));
            v.attributes = static_cast<uint32_t>(rng());
        }
        if (kind == 5) t[1] = t[pick(0, 1) * 2];                       // two vertices coincide
        if (kind == 6) t[2].x = t[1].x + pick(-1, 1), t[2].y = t[0].y;  // a sliver
        uint32_t face = static_cast<uint32_t>(rng());
        for (RandomVertex& v : t) v.face = face;
        return t;
    }
    uint32_t raw() { return static_cast<uint32_t>(rng()); }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

private:
    int16_t coordinate(int kind, int extent) {
        switch (kind) {
            case 0: return static_cast<int16_t>(pick(-8, extent + 8));                 // on screen
            case 1: return static_cast<int16_t>(pick(-3 * extent, 4 * extent));        // partly off every edge
            case 2: return static_cast<int16_t>(pick(-32768, 32767));                  // huge
            case 3: {                                                                  // at the 16-bit limits
                static const int16_t limits[] = {-32768, -32767, -32766, 32767, 32766, 32765, 0, 1};
                return pick(0, 2) ? limits[pick(0, 7)] : static_cast<int16_t>(pick(0, extent));
            }
            case 4: return static_cast<int16_t>(pick(-extent, -1));                    // off the top or left
            default: return static_cast<int16_t>(pick(-4, extent + 4));
        }
    }
    std::mt19937 rng;
};

struct Buffers {
    std::vector<uint32_t> frame;
    std::vector<int32_t> depth;
    bool operator==(const Buffers&) const = default;
};

// Draws one triangle into a canvas whose depth is pre-filled with the given
// noise, so that groups of four pass and fail the depth test in every mix.
template <typename Draw>
Buffers render(const std::vector<int32_t>& depthNoise, SpanPath path, const Triangle& t, Draw&& draw) {
    Canvas canvas(canvasWidth, canvasView);
    canvas.depth = depthNoise;
    spanPath = path;
    draw(canvas, t[0], t[1], t[2]);
    return {canvas.frame, canvas.depth};
}

// The rows below the view, which no filler may touch.
bool marginUntouched(const Buffers& b, const std::vector<int32_t>& depthNoise) {
    size_t from = static_cast<size_t>(canvasWidth) * canvasView;
    for (size_t i = from; i < b.frame.size(); ++i)
        if (b.frame[i] != 0 || b.depth[i] != depthNoise[i]) return false;
    return true;
}

template <typename Draw>
void checkFiller(const char* name, uint32_t seed, int triangles, Draw&& draw) {
    TriangleSource source(seed);
    const SpanPath saved = spanPath;
    int drawn = 0;
    for (int n = 0; n < triangles; ++n) {
        Triangle t = source.next();
        std::vector<int32_t> noise(static_cast<size_t>(canvasWidth) * (canvasView + 100));
        bool noisy = source.pick(0, 1);
        for (int32_t& z : noise) z = noisy ? source.pick(-40000, 800000) : depthClear;

        Buffers reference = render(noise, SpanPath::scalar, t, draw);
        ASSERT_TRUE(marginUntouched(reference, noise)) << name << " triangle " << n;
        if (std::any_of(reference.frame.begin(), reference.frame.end(), [](uint32_t p) { return p != 0; })) ++drawn;
        std::array<int, 3> order = {0, 1, 2};
        do {
            Triangle p = {t[order[0]], t[order[1]], t[order[2]]};
            for (SpanPath path : {SpanPath::scalar, SpanPath::simd}) {
                Buffers got = render(noise, path, p, draw);
                ASSERT_TRUE(got == reference)
                    << name << " triangle " << n << " order " << order[0] << order[1] << order[2] << " path "
                    << (path == SpanPath::simd ? "simd" : "scalar") << ": (" << t[0].x << "," << t[0].y << ") ("
                    << t[1].x << "," << t[1].y << ") (" << t[2].x << "," << t[2].y << ")";
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
    spanPath = saved;
    EXPECT_GT(drawn, triangles / 4) << name << ": too few triangles reached the screen to mean anything";
}

}  // namespace

TEST(FillerProperties, FlatTriangle) {
    checkFiller("flat", 1, 3000, [](Canvas& c, const RandomVertex& a, const RandomVertex& b, const RandomVertex& v) {
        fillFlatTriangle(c.frame.data(), c.depth.data(), packScreenPoint(a.x, a.y), packScreenPoint(b.x, b.y),
                         packScreenPoint(v.x, v.y), a.z, b.z, v.z, a.face);
    });
}

TEST(FillerProperties, GouraudTriangle) {
    // Channels 0..255 as the pipeline passes them, and now and then any 16-bit
    // value, to reach the saturation on both sides.
    auto shade = [](const RandomVertex& v) {
        uint32_t r = v.attributes;
        bool wild = (r >> 30) == 0;
        auto channel = [&](int shift) {
            return static_cast<uint16_t>(wild ? (r >> shift) * 0x9E37u : (r >> shift) & 0xFFu);
        };
        return GouraudVertexShade{channel(0), channel(8), channel(16), v.z};
    };
    checkFiller("gouraud", 2, 3000, [&](Canvas& c, const RandomVertex& a, const RandomVertex& b, const RandomVertex& v) {
        fillGouraudTriangle(c.frame.data(), c.depth.data(), packScreenPoint(a.x, a.y), packScreenPoint(b.x, b.y),
                            packScreenPoint(v.x, v.y), shade(a), shade(b), shade(v));
    });
}

TEST(FillerProperties, MappedTriangle) {
    static std::vector<uint32_t> map(512 * 512);
    std::mt19937 rng(7);
    for (uint32_t& t : map) t = static_cast<uint32_t>(rng());
    // Map coordinates mostly inside 0..511, sometimes just outside.
    auto coord = [](const RandomVertex& v) {
        uint32_t r = v.attributes;
        int u = static_cast<int>(r % 515) - 1, w = static_cast<int>((r >> 12) % 515) - 1;
        return packMapCoord(u, w);
    };
    checkFiller("mapped", 3, 3000, [&](Canvas& c, const RandomVertex& a, const RandomVertex& b, const RandomVertex& v) {
        fillMappedTriangle(c.frame.data(), map.data(), c.depth.data(), packScreenPoint(a.x, a.y),
                           packScreenPoint(b.x, b.y), packScreenPoint(v.x, v.y), coord(a), coord(b), coord(v), a.z,
                           b.z, v.z);
    });
}

namespace {
// The spans on their own on a screen `width` columns wide, with end values no
// triangle walk would hand over.
void checkSpansAgree(int width, uint32_t seed, int spans) {
    std::mt19937 rng(seed);
    static std::vector<uint32_t> map(512 * 512);
    for (uint32_t& t : map) t = static_cast<uint32_t>(rng());
    auto any32 = [&] { return static_cast<int32_t>(rng()); };
    auto any16 = [&] { return static_cast<int16_t>(rng()); };
    auto column = [&] {
        return static_cast<int16_t>(rng() % 3 ? static_cast<int>(rng() % (width + 30)) - 15 : any16());
    };
    for (int n = 0; n < spans; ++n) {
        int16_t xA = column(), xB = column(), y = static_cast<int16_t>(static_cast<int>(rng() % 45) - 4);
        int32_t zA = any32(), zB = any32(), uA = any32(), vA = any32(), uB = any32(), vB = any32();
        int16_t c[6];
        for (int16_t& ch : c) ch = rng() % 2 ? any16() : static_cast<int16_t>(rng() % 256);
        uint32_t colour = static_cast<uint32_t>(rng());
        std::vector<int32_t> noise(static_cast<size_t>(width) * (canvasView + 100));
        for (int32_t& z : noise) z = any32();
        auto both = [&](auto&& simd, auto&& scalar) {
            Canvas one(width, canvasView), two(width, canvasView);
            one.depth = noise;
            two.depth = noise;
            simd(one);
            scalar(two);
            ASSERT_EQ(one.frame, two.frame) << "width " << width << " span " << n;
            ASSERT_EQ(one.depth, two.depth) << "width " << width << " span " << n;
            // Nothing below the view.
            const size_t from = static_cast<size_t>(width) * canvasView;
            for (size_t i = from; i < one.frame.size(); ++i)
                ASSERT_TRUE(one.frame[i] == 0 && one.depth[i] == noise[i]) << "width " << width << " span " << n;
        };
        both([&](Canvas& k) { fillFlatSpanSimd(k.frame.data(), k.depth.data(), zA, zB, xA, xB, y, colour); },
             [&](Canvas& k) { fillFlatSpanScalar(k.frame.data(), k.depth.data(), zA, zB, xA, xB, y, colour); });
        both([&](Canvas& k) {
                 fillGouraudSpanSimd(k.frame.data(), k.depth.data(), zA, zB, y, xA, c[0], c[1], c[2], xB, c[3], c[4], c[5]);
             },
             [&](Canvas& k) {
                 fillGouraudSpanScalar(k.frame.data(), k.depth.data(), zA, zB, y, xA, c[0], c[1], c[2], xB, c[3], c[4],
                                       c[5]);
             });
        both([&](Canvas& k) { fillMappedSpanSimd(k.frame.data(), xA, xB, y, map.data(), uA, vA, uB, vB, zB, zA, k.depth.data()); },
             [&](Canvas& k) {
                 fillMappedSpanScalar(k.frame.data(), xA, xB, y, map.data(), uA, vA, uB, vB, zB, zA, k.depth.data());
             });
    }
}
}  // namespace

TEST(FillerProperties, SpansAgreeOnAnyEndValues) { checkSpansAgree(canvasWidth, 11, 3000); }

// Screens narrower than a group of four, and the widths around it: the
// four-wide spans never reach past the row.
TEST(FillerProperties, SpansAgreeOnScreensAboutAGroupWide) {
    for (int width : {1, 2, 3, 4, 5, 7}) checkSpansAgree(width, 12 + width, 400);
}

#if KALVORIA_SIMD   // the four-lane type exists only where the build has SSE2
TEST(LaneOperations, BytePackingAndProductsMatchTheirScalarTwins) {
    std::mt19937 rng(5);
    for (int n = 0; n < 20000; ++n) {
        int32_t in[8];
        for (int32_t& v : in) v = n % 2 ? static_cast<int32_t>(rng()) : static_cast<int32_t>(rng() % 600) - 170;
        auto ramp = [](int32_t start, int32_t slope) {
            Lanes4 l[4];
            quadLanes(quadOf(start, 0, 0, 0), quadOf(slope, 0, 0, 0), l);
            return l[0];
        };
        Lanes4 r = ramp(in[0], in[1]), g = ramp(in[2], in[3]), b = ramp(in[4], in[5]);
        Lanes4 x = ramp(in[6], in[7]), y = ramp(in[1], in[6]);
        alignas(16) int32_t packed[4], product[4];
        Lanes4 p = packPixel(r, g, b, 0xFF000000u), m = multiplyBytes(x, y);
        std::memcpy(packed, &p, 16);
        std::memcpy(product, &m, 16);
        for (int k = 0; k < 4; ++k) {
            auto lane = [k](int32_t start, int32_t slope) { return Lane1{wrapAdd(start, wrapMul(slope, k))}; };
            ASSERT_EQ(packed[k], packPixel(lane(in[0], in[1]), lane(in[2], in[3]), lane(in[4], in[5]), 0xFF000000u).v);
            ASSERT_EQ(product[k], multiplyBytes(lane(in[6], in[7]), lane(in[1], in[6])).v);
        }
    }
    EXPECT_EQ(multiplyBytes(Lane1{-1}, Lane1{-1}).v, static_cast<int32_t>(0xFEFEFEFEu));
}
#endif

// A rectangle cut into randomly jittered triangles is covered exactly once:
// neighbours walk a shared edge with the same values, so there are neither
// cracks nor overlaps, and the half-open rules leave the rectangle's right
// column and bottom row to whatever lies beyond.
TEST(FillerProperties, TriangulatedRectangleHasNoCracksOrOverlaps) {
    std::mt19937 rng(13);
    constexpr int cols = 6, rows = 4, x0 = -9, y0 = -5, x1 = 70, y1 = 42;   // beyond the canvas on every side
    for (int trial = 0; trial < 40; ++trial) {
        int px[rows + 1][cols + 1], py[rows + 1][cols + 1];
        for (int j = 0; j <= rows; ++j)
            for (int i = 0; i <= cols; ++i) {
                px[j][i] = x0 + (x1 - x0) * i / cols;
                py[j][i] = y0 + (y1 - y0) * j / rows;
                if (i > 0 && i < cols) px[j][i] += static_cast<int>(rng() % 9) - 4;
                if (j > 0 && j < rows) py[j][i] += static_cast<int>(rng() % 7) - 3;
            }
        std::vector<int> count(static_cast<size_t>(canvasWidth) * canvasView, 0);
        auto draw = [&](int ja, int ia, int jb, int ib, int jc, int ic) {
            Canvas canvas(canvasWidth, canvasView);
            fillFlatTriangle(canvas.frame.data(), canvas.depth.data(), packScreenPoint(px[ja][ia], py[ja][ia]),
                             packScreenPoint(px[jb][ib], py[jb][ib]), packScreenPoint(px[jc][ic], py[jc][ic]), 7, 7, 7,
                             0);
            for (const auto& [x, y] : canvas.covered()) ++count[static_cast<size_t>(y) * canvasWidth + x];
        };
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i) {
                if (rng() % 2) {
                    draw(j, i, j, i + 1, j + 1, i + 1);
                    draw(j, i, j + 1, i + 1, j + 1, i);
                } else {
                    draw(j, i, j, i + 1, j + 1, i);
                    draw(j, i + 1, j + 1, i + 1, j + 1, i);
                }
            }
        for (int y = 0; y < canvasView; ++y)
            for (int x = 0; x < canvasWidth; ++x)
                ASSERT_EQ(count[static_cast<size_t>(y) * canvasWidth + x], 1) << "trial " << trial << " at " << x << "," << y;
    }
}

// ---- the bump, Gouraud-texture, double-texture and bump-texture fillers ----

namespace {

const OwnMaps& noiseMaps() {
    static const OwnMaps maps = randomMaps(13);
    return maps;
}

// The per-vertex map coordinates and colour a random vertex carries: mostly
// on the map, sometimes just off it or anywhere in 16 bits (nothing rejects
// them), and colours 0..255 as the pipeline passes them.
Face3 combinedFace(const RandomVertex& a, const RandomVertex& b, const RandomVertex& c) {
    auto coord = [](uint32_t r) {
        if ((r >> 28) == 0) return r;
        return packMapCoord(static_cast<int>(r % 530) - 9, static_cast<int>((r >> 10) % 530) - 9);
    };
    auto vertex = [&](const RandomVertex& v) {
        uint32_t r = v.attributes, s = r * 0x9E3779B9u;
        return FaceVertex{v.x, v.y, v.z, coord(r), coord(s ^ s >> 15), (s >> 8) & 0xFFFFFFu};
    };
    return {vertex(a), vertex(b), vertex(c)};
}

template <DrawFace draw>
void checkCombinedFiller(const char* name, uint32_t seed) {
    checkFiller(name, seed, 2000, [](Canvas& k, const RandomVertex& a, const RandomVertex& b, const RandomVertex& c) {
        draw(k, noiseMaps().maps(), combinedFace(a, b, c));
    });
}

}  // namespace

TEST(FillerProperties, BumpTriangle) { checkCombinedFiller<drawBump>("bump", 31); }
TEST(FillerProperties, GouraudTextureTriangle) { checkCombinedFiller<drawGouraudTexture>("gouraud texture", 32); }
TEST(FillerProperties, DoubleTextureTriangle) { checkCombinedFiller<drawDoubleTexture>("double texture", 33); }
TEST(FillerProperties, BumpTextureTriangle) { checkCombinedFiller<drawBumpTexture>("bump texture", 34); }

// The three fillers that walk x and depth as the flat filler does write
// exactly its places and depths, on any triangle and over any stored depths.
TEST(FillerProperties, CombinedFillersCoverAndDepthLikeFlat) {
    TriangleSource source(35);
    for (int n = 0; n < 3000; ++n) {
        Triangle t = source.next();
        std::vector<int32_t> noise(static_cast<size_t>(canvasWidth) * (canvasView + 100));
        bool noisy = source.pick(0, 1);
        for (int32_t& z : noise) z = noisy ? source.pick(-40000, 800000) : depthClear;
        Buffers flat = render(noise, SpanPath::simd, t, [](Canvas& k, const RandomVertex& a, const RandomVertex& b,
                                                           const RandomVertex& c) {
            fillFlatTriangle(k.frame.data(), k.depth.data(), packScreenPoint(a.x, a.y), packScreenPoint(b.x, b.y),
                             packScreenPoint(c.x, c.y), a.z, b.z, c.z, 0);
        });
        for (DrawFace draw : {drawBump, drawGouraudTexture, drawDoubleTexture}) {
            auto combined = [draw](Canvas& k, const RandomVertex& a, const RandomVertex& b, const RandomVertex& c) {
                draw(k, noiseMaps().maps(), combinedFace(a, b, c));
            };
            Buffers got = render(noise, SpanPath::simd, t, combined);
            ASSERT_EQ(got.depth, flat.depth) << "triangle " << n;
        }
    }
}

// The bump and bump-texture rows on their own, four lanes against one, with
// normal coordinates anywhere in 32 bits, near the map, or around the integer
// parts (+-32768) where the four-lane look-up saturates them.
TEST(FillerProperties, BumpRowsAgreeOnAnyEndValues) {
    std::mt19937 rng(38);
    const FillerMaps maps = noiseMaps().maps();
    const FaceMaps faceMaps{maps.environment, maps.texture, slopesOf(maps.bump), framedOf(maps.environment)};
    auto any32 = [&] { return static_cast<int32_t>(rng()); };
    auto coordinate = [&]() -> int32_t {
        switch (rng() % 4) {
            case 0: return any32();
            case 1: return (static_cast<int32_t>(rng() % 8) - 4 + (rng() % 2 ? 32768 : -32768)) * 256 +
                           static_cast<int32_t>(rng() % 256);
            default: return static_cast<int32_t>(rng() % (600 * 256)) - 40 * 256;
        }
    };
    auto column = [&] { return static_cast<int32_t>(rng() % 3 ? static_cast<int>(rng() % 90) - 15 : static_cast<int16_t>(rng())); };
    using FillRow = void (*)(const RasterTarget&, SpanPath, int32_t, const RowEnd&, const RowEnd&, const FaceMaps&);
    for (FillRow fill : {FillRow{fillBumpRow}, FillRow{fillBumpTextureRow}}) {
        for (int n = 0; n < 3000; ++n) {
            const int32_t y = static_cast<int32_t>(rng() % 45) - 4;
            RowEnd ends[2];
            for (RowEnd& e : ends) {
                e = rowEnd(column(), {any32(), coordinate(), coordinate(), coordinate(), coordinate()});
                e.q[5] = rng() % 2 ? e.q[1] : coordinate();
                e.q[6] = rng() % 2 ? e.q[2] : coordinate();
            }
            std::vector<int32_t> noise(static_cast<size_t>(canvasWidth) * (canvasView + 100));
            for (int32_t& z : noise) z = any32();
            Canvas one(canvasWidth, canvasView), two(canvasWidth, canvasView);
            one.depth = noise;
            two.depth = noise;
            fill(viewOf(one.frame.data(), one.depth.data()), SpanPath::simd, y, ends[0], ends[1], faceMaps);
            fill(viewOf(two.frame.data(), two.depth.data()), SpanPath::scalar, y, ends[0], ends[1], faceMaps);
            ASSERT_EQ(one.frame, two.frame) << n;
            ASSERT_EQ(one.depth, two.depth) << n;
            ASSERT_TRUE(marginUntouched({one.frame, one.depth}, noise)) << n;
        }
    }
}

// The double-texture spans on their own, with end values no walk would hand over.
TEST(FillerProperties, DoubleTextureSpansAgreeOnAnyEndValues) {
    std::mt19937 rng(36);
    const FillerMaps maps = noiseMaps().maps();
    auto any32 = [&] { return static_cast<int32_t>(rng()); };
    auto column = [&] { return static_cast<int16_t>(rng() % 3 ? static_cast<int>(rng() % 90) - 15 : rng()); };
    for (int n = 0; n < 3000; ++n) {
        int16_t xA = column(), xB = column(), y = static_cast<int16_t>(static_cast<int>(rng() % 45) - 4);
        int32_t v[10];
        for (int32_t& q : v) q = rng() % 4 ? any32() : static_cast<int32_t>(rng() % (600 * 256)) - 40 * 256;
        std::vector<int32_t> noise(static_cast<size_t>(canvasWidth) * (canvasView + 100));
        for (int32_t& z : noise) z = any32();
        Canvas one(canvasWidth, canvasView), two(canvasWidth, canvasView);
        one.depth = noise;
        two.depth = noise;
        fillDoubleTextureSpanSimd(one.frame.data(), y, xA, xB, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                                  v[9], maps.environment, maps.texture, one.depth.data());
        fillDoubleTextureSpanScalar(two.frame.data(), y, xA, xB, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                                    v[8], v[9], maps.environment, maps.texture, two.depth.data());
        ASSERT_EQ(one.frame, two.frame) << n;
        ASSERT_EQ(one.depth, two.depth) << n;
        ASSERT_TRUE(marginUntouched({one.frame, one.depth}, noise)) << n;
    }
}
