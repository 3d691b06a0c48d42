// Every filler and depth-tested line drawn band by band writes exactly what
// the one whole-view call writes, word for word, and the one-lane and the
// four-lane runs agree, for random faces in every vertex order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <vector>

#include "combined_fillers.h"
#include "raster/raster.h"
#include "raster_canvas.h"

namespace {

constexpr int width = 61, viewHeight = 47;

struct RandomVertex {
    ScreenPoint position;
    int16_t z;
    uint32_t texCoord, normalCoord, colour;
    float floatZ;
};
using RandomFace = std::array<RandomVertex, 3>;

// One draw of a face into a target, through the filler of `kind`.
using Draw = std::function<void(const RasterTarget&, const RandomFace&, const FaceMaps&)>;

std::vector<std::pair<const char*, Draw>> fillers() {
    auto flat = [](const RandomVertex& v) { return FlatVertex{v.position, v.z}; };
    auto gouraud = [](const RandomVertex& v) {
        return GouraudVertex{v.position, v.z, uint16_t(v.colour & 255), uint16_t(v.colour >> 8 & 255),
                             uint16_t(v.colour >> 16 & 255)};
    };
    auto mapped = [](const RandomVertex& v) { return MappedVertex{v.position, v.z, v.texCoord & 0x01FF01FFu}; };
    auto two = [](const RandomVertex& v) { return TwoMapVertex{v.position, v.z, v.texCoord, v.normalCoord}; };
    auto bumpTexture = [](const RandomVertex& v) {
        return BumpTextureVertex{v.position, v.z, v.texCoord, v.normalCoord, v.texCoord ^ 0x00310017u};
    };
    auto gouraudTexture = [](const RandomVertex& v) {
        return GouraudTextureVertex{v.position, v.z, uint16_t(v.colour & 255), uint16_t(v.colour >> 8 & 255),
                                    uint16_t(v.colour >> 16 & 255), v.texCoord};
    };
    auto floatDepth = [](const RandomVertex& v) { return FloatDepthVertex{v.position, v.floatZ}; };
    return {
        {"flat", [=](auto& t, auto& f, auto&) { fillFlatTriangle(t, flat(f[0]), flat(f[1]), flat(f[2]), 0x123456u); }},
        {"gouraud", [=](auto& t, auto& f, auto&) { fillGouraudTriangle(t, gouraud(f[0]), gouraud(f[1]), gouraud(f[2])); }},
        {"mapped", [=](auto& t, auto& f, auto& m) { fillMappedTriangle(t, mapped(f[0]), mapped(f[1]), mapped(f[2]), m.texture); }},
        {"float depth", [=](auto& t, auto& f, auto&) {
             fillFlatTriangleFloatDepth(t, floatDepth(f[0]), floatDepth(f[1]), floatDepth(f[2]), 0x654321u);
         }},
        {"bump", [=](auto& t, auto& f, auto& m) { fillBumpTriangle(t, two(f[0]), two(f[1]), two(f[2]), m); }},
        {"bump texture", [=](auto& t, auto& f, auto& m) {
             fillBumpTextureTriangle(t, bumpTexture(f[0]), bumpTexture(f[1]), bumpTexture(f[2]), m);
         }},
        {"double texture", [=](auto& t, auto& f, auto& m) { fillDoubleTextureTriangle(t, two(f[0]), two(f[1]), two(f[2]), m); }},
        {"gouraud texture", [=](auto& t, auto& f, auto& m) {
             fillGouraudTextureTriangle(t, gouraudTexture(f[0]), gouraudTexture(f[1]), gouraudTexture(f[2]), m);
         }},
        // The lines draw the first edge, from b to a.
        {"gouraud line", [](auto& t, auto& f, auto&) {
             auto end = [](const RandomVertex& v) {
                 return GouraudLineEnd{screenPointX(v.position), screenPointY(v.position), v.z,
                                       uint16_t(v.colour >> 16 & 255), uint16_t(v.colour >> 8 & 255),
                                       uint16_t(v.colour & 255)};
             };
             drawGouraudLine(t, end(f[1]), end(f[0]));
         }},
        {"textured line", [](auto& t, auto& f, auto& m) {
             auto end = [](const RandomVertex& v) {
                 return TexturedLineEnd{screenPointX(v.position), screenPointY(v.position), v.z,
                                        mapCoordU(v.normalCoord), mapCoordV(v.normalCoord)};
             };
             drawTexturedLine(t, end(f[1]), end(f[0]), m.environment);
         }},
    };
}

// Faces mostly on and around the view, now and then anywhere in 16 bits;
// lines need their ends on the view (or on its last column and row) to draw.
RandomFace randomFace(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); };
    RandomFace f;
    const bool wild = rng() % 8 == 0;
    for (RandomVertex& v : f) {
        const int x = wild ? pick(-32768, 32767) : pick(-20, width + 20);
        const int y = wild ? pick(-32768, 32767) : pick(-20, viewHeight + 20);
        v.position = packScreenPoint(int16_t(x), int16_t(y));
        v.z = int16_t(pick(-3000, 3000));
        v.floatZ = float(pick(-300000, 300000)) / 53.0f;
        v.texCoord = packMapCoord(int16_t(pick(-40, 560)), int16_t(pick(-40, 560)));
        v.normalCoord = packMapCoord(int16_t(pick(0, 510)), int16_t(pick(0, 510)));
        v.colour = rng() & 0xFFFFFFu;
    }
    if (rng() % 3 == 0) {   // line ends on the view
        for (RandomVertex& v : f) v.position = packScreenPoint(int16_t(pick(0, width)), int16_t(pick(0, viewHeight)));
    }
    return f;
}

struct Buffers {
    std::vector<uint32_t> frame;
    std::vector<int32_t> depth;
    explicit Buffers(std::mt19937& rng) : frame(size_t(width) * (viewHeight + 2)), depth(frame.size()) {
        for (uint32_t& p : frame) p = rng();
        for (int32_t& d : depth) d = int32_t(rng() % 2 ? 0x13880000u : rng() % 0x1000000u) - 0x400000;
    }
    RasterTarget band(int begin, int end) { return {frame.data(), depth.data(), width, viewHeight, begin, end}; }
};

}  // namespace

TEST(RasterBands, BandByBandEqualsTheWholeViewOnBothPathsInEveryVertexOrder) {
    setScreenGeometry(width, viewHeight + 100);
    static const OwnMaps own = randomMaps(4);
    const FillerMaps fm = own.maps();
    const FaceMaps maps{fm.environment, fm.texture, slopesOf(fm.bump), framedOf(fm.environment)};
    const SpanPath saved = spanPath;
    std::mt19937 rng(15);
    for (const auto& [name, draw] : fillers()) {
        for (int n = 0; n < 400; ++n) {
            const RandomFace face = randomFace(rng);
            const Buffers start(rng);
            // Band edges: 0 < b1 < b2 < viewHeight, now and then an empty band.
            const int b1 = 1 + int(rng() % (viewHeight - 2)), b2 = b1 + int(rng() % (viewHeight - b1));
            std::array<int, 3> order = {0, 1, 2};
            Buffers reference = start;
            bool first = true;
            do {
                const RandomFace f = {face[order[0]], face[order[1]], face[order[2]]};
                for (SpanPath path : {SpanPath::scalar, SpanPath::simd}) {
                    if (path == SpanPath::simd && !KALVORIA_SIMD) continue;
                    spanPath = path;
                    Buffers whole = start, banded = start;
                    draw(whole.band(0, viewHeight), f, maps);
                    for (auto [begin, end] : {std::pair{b2, viewHeight}, {0, b1}, {b1, b2}})
                        draw(banded.band(begin, end), f, maps);
                    ASSERT_EQ(banded.frame, whole.frame) << name << " face " << n << " bands " << b1 << ", " << b2;
                    ASSERT_EQ(banded.depth, whole.depth) << name << " face " << n << " bands " << b1 << ", " << b2;
                    // Each vertex order and each path gives what the first did (the
                    // lines only where the order keeps the first edge's ends).
                    const bool sameLine = order[0] + order[1] == 1;
                    if (first) {
                        reference = whole;
                        first = false;
                    } else if (std::string(name).find("line") == std::string::npos || sameLine) {
                        ASSERT_EQ(whole.frame, reference.frame) << name << " face " << n << " path " << int(path);
                        ASSERT_EQ(whole.depth, reference.depth) << name << " face " << n << " path " << int(path);
                    }
                }
            } while (std::next_permutation(order.begin(), order.end()));
        }
    }
    spanPath = saved;
}
