#include <gtest/gtest.h>

#include <random>

#include "combined_fillers.h"

namespace {

const OwnMaps noise = randomMaps(17);

using SpanFn = decltype(&fillDoubleTextureSpanSimd);

}  // namespace

// Spans of every length from 1 to 11, over stored depths that let some pixels
// of a group pass and others not, on both spans: each pixel is the product of
// its own two texels (the coordinates step one texel a pixel here), the
// failing pixels keep their pixel and depth.
TEST(DoubleTextureSpan, EveryLengthAndMixedGroupsArePerPixel) {
    const OwnMaps& m = noise;
    std::mt19937 rng(3);
    for (SpanFn span : {fillDoubleTextureSpanSimd, fillDoubleTextureSpanScalar}) {
        for (int width = 1; width <= 11; ++width) {
            for (int pattern = 0; pattern < 8; ++pattern) {
                Canvas canvas(24, 8);
                const int y = 3, xL = 2;
                std::vector<bool> passes(width);
                for (int k = 0; k < width; ++k) {
                    passes[k] = pattern == 0 || rng() % 2;
                    if (!passes[k]) canvas.setDepth(xL + k, y, 100 * 256);  // nearer than the span
                }
                // Texture (30 + k, 400), environment (500 - k, 7 + k), depth 200 rising by 3.
                span(canvas.frame.data(), y, static_cast<int16_t>(xL + width), xL, (30 + width) * 256, 400 * 256,
                     (500 - width) * 256, (7 + width) * 256, 200 * 256 + 3 * width, 30 * 256, 400 * 256, 500 * 256,
                     7 * 256, 200 * 256, m.environment.data(), m.texture.data(), canvas.depth.data());
                for (int k = 0; k < width; ++k) {
                    const int x = xL + k;
                    const uint32_t expected = static_cast<uint32_t>(
                        multiplyBytes(Lane1{static_cast<int32_t>(m.texture[texelAt(30 + k, 400)])},
                                      Lane1{static_cast<int32_t>(m.environment[texelAt(500 - k, 7 + k)])})
                            .v);
                    ASSERT_EQ(canvas.pixel(x, y), passes[k] ? expected : 0u) << width << " " << k;
                    ASSERT_EQ(canvas.depthAt(x, y), passes[k] ? 200 * 256 + 3 * k : 100 * 256) << width << " " << k;
                }
                ASSERT_EQ(canvas.depthAt(xL + width, y), depthClear);
                ASSERT_EQ(canvas.depthAt(xL - 1, y), depthClear);
            }
        }
    }
}

TEST(DoubleTextureTriangle, ByteProducts) {
    struct Case {
        uint32_t texel, light, pixel;
    };
    for (Case c : {Case{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFEFEFEFEu}, Case{0xFF00FFFFu, 0xFFFFFF00u, 0xFE00FE00u},
                   Case{0x80402010u, 0xFF808080u, 0x7F201008u}}) {
        OwnMaps m;
        std::fill(m.texture.begin(), m.texture.end(), c.texel);
        std::fill(m.environment.begin(), m.environment.end(), c.light);
        for (SpanPath path : {SpanPath::scalar, SpanPath::simd}) {
            const SpanPath saved = spanPath;
            spanPath = path;
            Canvas canvas(16, 16);
            Face3 f = {FaceVertex{0, 0, 100, 0, 0}, FaceVertex{12, 0, 100, 0, 0}, FaceVertex{0, 12, 100, 0, 0}};
            drawDoubleTexture(canvas, m.maps(), f);
            spanPath = saved;
            ASSERT_EQ(canvas.covered().size(), 78u);
            for (const auto& [x, y] : canvas.covered()) ASSERT_EQ(canvas.pixel(x, y), c.pixel) << std::hex << c.texel;
        }
    }
}

// Both indices wrap on the linear index: v 512 reads row 0, u 512 column 0 of
// the next row; and there is no black fallback.
TEST(DoubleTextureTriangle, BothIndicesWrap) {
    OwnMaps m;
    m.texture[texelAt(7, 0)] = 0xFFFFFFFFu;      // texture v 512
    m.environment[texelAt(0, 4)] = 0x80C0E0F0u;  // normal u 512 on row 3
    Canvas canvas(16, 16);
    const uint32_t tex = packMapCoord(7, 512), normal = packMapCoord(512, 3);
    drawDoubleTexture(
        canvas, m.maps(),
        {FaceVertex{0, 0, 100, tex, normal}, FaceVertex{8, 0, 100, tex, normal}, FaceVertex{0, 8, 100, tex, normal}});
    EXPECT_EQ(canvas.pixel(1, 1), 0x7FBFDFEFu);
}
