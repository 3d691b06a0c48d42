// The shape, cut and depth cases every integer filler shares, run through the
// bump, Gouraud-texture, double-texture and bump-texture fillers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "combined_fillers.h"
#include "raster_calls.h"

namespace {

const OwnMaps noise = randomMaps(21);

// Map coordinates and a colour that differ from vertex to vertex.
Face3 face(std::array<std::array<int, 3>, 3> xyz) {
    Face3 f;
    for (int i = 0; i < 3; ++i) {
        auto [x, y, z] = xyz[i];
        f[i] = {x,
                y,
                z,
                packMapCoord(40 + 7 * x + 3 * y, 300 - 5 * y),
                packMapCoord(250 + 4 * x, 250 + 6 * y),
                static_cast<uint32_t>(0x305070 + 0x0A1416 * i)};
    }
    return f;
}

void drawFlat(Canvas& k, const Face3& f) {
    fillFlatTriangle(k.frame.data(), k.depth.data(), pointOf(f[0]), pointOf(f[1]), pointOf(f[2]), zOf(f[0]), zOf(f[1]),
                     zOf(f[2]), 0);
}

}  // namespace

// The worked shapes, each the flat filler's (its own tests give them: 55
// places, 15 after the left cut, nothing for the rest), for every vertex order.
TEST(CombinedFillers, WorkedShapesInEveryVertexOrder) {
    struct Case {
        std::string name;
        Face3 f;
        size_t places;
    };
    const std::vector<Case> cases = {
        {"right triangle", face({{{0, 0, 100}, {10, 0, 100}, {0, 10, 100}}}), 55},
        {"cut at the left edge", face({{{-5, 0, 100}, {5, 0, 200}, {-5, 10, 300}}}), 15},
        {"three on one row", face({{{1, 3, 100}, {9, 3, 100}, {20, 3, 100}}}), 0},
        {"two coincide, third on their row", face({{{4, 4, 100}, {4, 4, 100}, {12, 4, 100}}}), 0},
        {"all x negative", face({{{-1, 0, 100}, {-10, 5, 100}, {-3, 20, 100}}}), 0},
        {"all y negative", face({{{0, -1, 100}, {20, -10, 100}, {5, -3, 100}}}), 0},
        {"wholly right of the screen", face({{{32, 0, 100}, {40, 0, 100}, {32, 9, 100}}}), 0},
        {"wholly below the view", face({{{0, 32, 100}, {9, 32, 100}, {0, 40, 100}}}), 0},
    };
    const FillerMaps maps = noise.maps();
    for (const Case& c : cases) {
        Canvas flat(32, 32);
        drawFlat(flat, c.f);
        ASSERT_EQ(flat.covered().size(), c.places) << c.name;
        for (const NamedFiller& filler : combinedFillers) {
            std::array<int, 3> order = {0, 1, 2};
            do {
                Canvas canvas(32, 32);
                filler.draw(canvas, maps, {c.f[order[0]], c.f[order[1]], c.f[order[2]]});
                EXPECT_EQ(canvas.covered(), flat.covered()) << filler.name << ": " << c.name;
            } while (std::next_permutation(order.begin(), order.end()));
        }
    }
    // (2, 1), (12, 5), (5, 11) with depths 100, 200, 300: nothing on row 1,
    // rows 2 to 10, and for the fillers that walk like the flat one, its 45
    // places with its depths (row 5: 46080 at x = 3, rising by 568).
    const Face3 worked = face({{{2, 1, 100}, {12, 5, 200}, {5, 11, 300}}});
    Canvas flat(32, 32);
    drawFlat(flat, worked);
    ASSERT_EQ(flat.covered().size(), 45u);
    ASSERT_EQ(flat.depthAt(3, 5), 46080);
    ASSERT_EQ(flat.depthAt(4, 5), 46080 + 568);
    for (const NamedFiller& filler : combinedFillers) {
        Canvas canvas(32, 32);
        filler.draw(canvas, maps, worked);
        for (const auto& [x, y] : canvas.covered()) EXPECT_TRUE(y >= 2 && y <= 10) << filler.name;
        if (filler.draw == drawBumpTexture) {
            // One short: its right end on row 5 falls at 11.97, column 11 undrawn.
            EXPECT_EQ(canvas.covered().size(), 44u);
            continue;
        }
        EXPECT_EQ(canvas.depth, flat.depth) << filler.name;
    }
}

// Left of the screen every value advances by n slopes: column 0 holds the
// pixel and depth the uncut row has there.
TEST(CombinedFillers, LeftCutKeepsTheRowsPixelAndDepth) {
    const Face3 cutAt = face({{{-9, 0, 100}, {12, 3, 200}, {-9, 20, 900}}});
    Face3 shifted = cutAt;
    for (FaceVertex& v : shifted) v.x += 9;
    const FillerMaps maps = noise.maps();
    for (const NamedFiller& filler : combinedFillers) {
        Canvas cut(32, 32);  // each canvas sets the screen geometry: draw before the next one
        filler.draw(cut, maps, cutAt);
        Canvas whole(64, 32);
        filler.draw(whole, maps, shifted);
        int compared = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                ASSERT_EQ(cut.depthAt(x, y), whole.depthAt(x + 9, y)) << filler.name << " " << x << "," << y;
                if (whole.depthAt(x + 9, y) == depthClear) continue;
                ++compared;
                ASSERT_EQ(cut.pixel(x, y), whole.pixel(x + 9, y)) << filler.name << " " << x << "," << y;
            }
        EXPECT_GT(compared, 50) << filler.name;
    }
}

// Past the right edge every row stops at column screenWidth - 1, past the
// bottom nothing reaches row viewHeight; at equal depth the first face drawn
// keeps the place, a nearer one takes it.
TEST(CombinedFillers, CutAtTheViewAndDepthTies) {
    const FillerMaps maps = noise.maps();
    for (const NamedFiller& filler : combinedFillers) {
        Canvas canvas(10, 6);
        const Face3 first = face({{{2, 0, 100}, {40, 0, 100}, {2, 40, 100}}});
        filler.draw(canvas, maps, first);
        const std::vector<uint32_t> picture = canvas.frame;
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(canvas.depthAt(x, y) != depthClear, y < 6 && x >= 2) << filler.name << " " << x << "," << y;
        Face3 second = first;
        for (FaceVertex& v : second) v.texCoord += 0x00050005u, v.normalCoord += 0x00030001u, v.colour ^= 0x202020u;
        filler.draw(canvas, maps, second);
        EXPECT_EQ(canvas.frame, picture) << filler.name << ": a tie must keep the first face";
        for (FaceVertex& v : second) v.z = 99;
        filler.draw(canvas, maps, second);
        EXPECT_EQ(canvas.depthAt(2, 0), 99 * 256) << filler.name;
        EXPECT_NE(canvas.frame, picture) << filler.name;
    }
}

// The per-pixel slopes of the map fillers are rounded, not truncated: a map
// coordinate rising by 4088 over 16 pixels steps by 256 (255.5, to even), so
// pixel k reads column or row k; truncated it would read k - 1. The depth
// rising by 24 steps by 1 (truncated) in the bump and double-texture spans and
// by 2 (1.5 rounded to even) in the bump-texture span.
TEST(CombinedFillers, SpanSlopesAreRounded) {
    OwnMaps m = randomMaps(22);
    std::fill(m.bump.begin(), m.bump.end(), 50);  // flat: no push
    auto texel = [](const std::vector<uint32_t>& map, int u, int v) {
        return static_cast<int32_t>(map[texelAt(u, v)]);
    };
    auto times = [](int32_t a, int32_t b) { return static_cast<uint32_t>(multiplyBytes(Lane1{a}, Lane1{b}).v); };
    const int32_t z0 = 100 * 256, rise = 4088;
    struct Case {
        const char* name;
        int depthStep;
        std::function<void(Canvas&)> span;
        std::function<uint32_t(int)> pixel;
    };
    const Case cases[] = {
        {"bump", 1,
         [&](Canvas& k) {
             fillBumpSpan(k.frame.data(), 1, 0, 16, 9 * 256, 9 * 256, 100 * 256, 200 * 256, z0, 9 * 256, 9 * 256,
                          100 * 256 + rise, 200 * 256 + rise, z0 + 24, m.bump.data(), m.environment.data(),
                          k.depth.data());
         },
         [&](int x) { return static_cast<uint32_t>(texel(m.environment, 100 + x, 200 + x)); }},
        {"double texture, four-wide", 1,
         [&](Canvas& k) {
             fillDoubleTextureSpanSimd(k.frame.data(), 1, 16, 0, 5 * 256 + rise, 7 * 256, 40 * 256, 300 * 256 + rise,
                                       z0 + 24, 5 * 256, 7 * 256, 40 * 256, 300 * 256, z0, m.environment.data(),
                                       m.texture.data(), k.depth.data());
         },
         [&](int x) { return times(texel(m.texture, 5 + x, 7), texel(m.environment, 40, 300 + x)); }},
        {"double texture, one-wide", 1,
         [&](Canvas& k) {
             fillDoubleTextureSpanScalar(k.frame.data(), 1, 16, 0, 5 * 256 + rise, 7 * 256, 40 * 256, 300 * 256 + rise,
                                         z0 + 24, 5 * 256, 7 * 256, 40 * 256, 300 * 256, z0, m.environment.data(),
                                         m.texture.data(), k.depth.data());
         },
         [&](int x) { return times(texel(m.texture, 5 + x, 7), texel(m.environment, 40, 300 + x)); }},
        {"bump texture", 2,
         [&](Canvas& k) {
             fillBumpTextureSpan(k.frame.data(), 1, 0, 16, m.bump.data(), m.environment.data(), k.depth.data(),
                                 m.texture.data(), z0, 9 * 256, 9 * 256, 100 * 256, 200 * 256, 3 * 256, 400 * 256,
                                 z0 + 24, 9 * 256, 9 * 256, 100 * 256 + rise, 200 * 256, 3 * 256 + rise, 400 * 256);
         },
         [&](int x) { return times(texel(m.environment, 100 + x, 200), texel(m.texture, 3 + x, 400)); }},
    };
    for (const Case& c : cases) {
        Canvas canvas(32, 4);
        c.span(canvas);
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(canvas.pixel(x, 1), c.pixel(x)) << c.name << " pixel " << x;
            EXPECT_EQ(canvas.depthAt(x, 1), z0 + c.depthStep * x) << c.name << " pixel " << x;
        }
        EXPECT_EQ(canvas.depthAt(16, 1), depthClear) << c.name;
    }
}

// A pixel that fails the depth test reads no map: with every place nearer
// than the face, the fillers run without any map at all.
TEST(CombinedFillers, HiddenPixelsReadNoMap) {
    const FillerMaps none = {nullptr, nullptr, nullptr};
    for (const NamedFiller& filler : combinedFillers)
        for (SpanPath path : {SpanPath::scalar, SpanPath::simd}) {
            const SpanPath saved = spanPath;
            spanPath = path;
            Canvas canvas(40, 30);
            std::fill(canvas.depth.begin(), canvas.depth.end(), 100 * 256);
            filler.draw(canvas, none, face({{{0, 0, 100}, {37, 3, 200}, {5, 29, 300}}}));
            spanPath = saved;
            EXPECT_TRUE(std::all_of(canvas.frame.begin(), canvas.frame.end(), [](uint32_t p) { return p == 0; }))
                << filler.name;
        }
}
