// The flat filler with float depth: the integer flat filler's coverage, the
// 6000.1 far limit of its cleared buffer, exact span depths, and the
// four-wide span against its scalar twin.
#include <gtest/gtest.h>

#include <bit>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "raster_calls.h"
#include "raster_canvas.h"

namespace {

constexpr float floatDepthClearValue = 6000.1f;
static_assert(std::bit_cast<uint32_t>(floatDepthClearValue) == 0x45BB80CDu);

// A canvas whose depth words are floats, cleared as the pipeline clears them in this mode.
struct FloatCanvas {
    Canvas canvas;
    std::vector<float> depth;
    FloatCanvas(int w, int viewH) : canvas(w, viewH), depth(canvas.frame.size(), floatDepthClearValue) {}
    void fill(ScreenPoint a, ScreenPoint b, ScreenPoint c, float za, float zb, float zc, uint32_t colour) {
        fillFlatTriangleFloatDepth(canvas.frame.data(), depth.data(), a, b, c, za, zb, zc, colour);
    }
    size_t drawn() const {
        size_t n = 0;
        for (float z : depth) n += std::bit_cast<uint32_t>(z) != std::bit_cast<uint32_t>(floatDepthClearValue);
        return n;
    }
};

struct RandomTriangles {
    std::mt19937 rng;
    int width, view;
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    // On screen, partly off every edge, or anywhere in the 16-bit range.
    ScreenPoint point() {
        switch (pick(0, 3)) {
            case 0: return packScreenPoint(pick(-3 * width, 4 * width), pick(-3 * view, 4 * view));
            case 1: return packScreenPoint(pick(-32768, 32767), pick(-32768, 32767));
            default: return packScreenPoint(pick(-4, width + 4), pick(-4, view + 4));
        }
    }
};

constexpr int canvasWidth = 61;   // odd sizes, so spans end in every tail length
constexpr int canvasView = 37;

// Draws the same triangles through both flat fillers, each into freshly
// cleared buffers, and compares the frames.
void expectFlatCoverage(uint32_t seed, bool anywhere, int32_t integerClear, float floatClear) {
    RandomTriangles source{std::mt19937(seed), canvasWidth, canvasView};
    for (int i = 0; i < 3000; ++i) {
        ScreenPoint p[3];
        int16_t z[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = anywhere ? source.point()
                            : packScreenPoint(source.pick(-3 * canvasWidth, 4 * canvasWidth),
                                              source.pick(-3 * canvasView, 4 * canvasView));
            z[k] = static_cast<int16_t>(source.pick(-32768, 5999));
        }
        uint32_t colour = static_cast<uint32_t>(source.rng()) & 0x00FFFFFFu;   // top byte 0 comes out as 0xFF
        Canvas integer(canvasWidth, canvasView);
        std::fill(integer.depth.begin(), integer.depth.end(), integerClear);
        fillFlatTriangle(integer.frame.data(), integer.depth.data(), p[0], p[1], p[2], z[0], z[1], z[2], colour);
        FloatCanvas floating(canvasWidth, canvasView);
        std::fill(floating.depth.begin(), floating.depth.end(), floatClear);
        floating.fill(p[0], p[1], p[2], z[0], z[1], z[2], colour);
        ASSERT_EQ(floating.canvas.frame, integer.frame)
            << "triangle " << i << ": " << screenPointX(p[0]) << "," << screenPointY(p[0]) << " z " << z[0] << "; "
            << screenPointX(p[1]) << "," << screenPointY(p[1]) << " z " << z[1] << "; " << screenPointX(p[2]) << ","
            << screenPointY(p[2]) << " z " << z[2];
    }
}

}  // namespace

TEST(FloatDepthTriangle, CoversExactlyTheFlatFillersPixels) {
    // Faces around the screen at depths below the far limit, into buffers cleared as the pipeline clears them.
    expectFlatCoverage(7, false, 0x13880000, floatDepthClearValue);
    // Anywhere in the 16-bit range, where 16-bit differences wrap and depths run far beyond their
    // vertices' values: with clears that every depth passes, the rows and columns still agree.
    expectFlatCoverage(8, true, INT32_MAX, std::numeric_limits<float>::infinity());
}

TEST(FloatDepthTriangle, NothingAtOrBeyondTheClearedDepth) {
    const ScreenPoint a = packScreenPoint(0, 0), b = packScreenPoint(40, 0), c = packScreenPoint(0, 30);
    FloatCanvas atClear(canvasWidth, canvasView);
    atClear.fill(a, b, c, 6000.1f, 6000.1f, 6000.1f, 0x123456);
    EXPECT_EQ(atClear.drawn(), 0u);
    FloatCanvas justNearer(canvasWidth, canvasView);
    float below = std::nextafter(6000.1f, 0.0f);
    justNearer.fill(a, b, c, below, below, below, 0x123456);
    Canvas flat(canvasWidth, canvasView);
    fillFlatTriangle(flat.frame.data(), flat.depth.data(), a, b, c, 6000, 6000, 6000, 0x123456);
    EXPECT_EQ(justNearer.drawn(), flat.covered().size());
    EXPECT_GT(justNearer.drawn(), 500u);
    // A face rising through the limit is drawn only where it lies nearer.
    FloatCanvas rising(canvasWidth, canvasView);
    rising.fill(a, b, c, 5000.0f, 7000.0f, 5000.0f, 0x123456);
    EXPECT_GT(rising.drawn(), 0u);
    EXPECT_LT(rising.drawn(), justNearer.drawn());
    for (float z : rising.depth) ASSERT_LE(z, floatDepthClearValue);
}

TEST(FloatDepthTriangle, EqualDepthKeepsTheFirstFace) {
    FloatCanvas s(canvasWidth, canvasView);
    const ScreenPoint a = packScreenPoint(0, 0), b = packScreenPoint(20, 0), c = packScreenPoint(0, 20);
    s.fill(a, b, c, 10.5f, 10.5f, 10.5f, 0x0000FF);
    s.fill(a, b, c, 10.5f, 10.5f, 10.5f, 0x00FF00);
    EXPECT_EQ(s.canvas.pixel(3, 3), 0xFF0000FFu);
    s.fill(a, b, c, 10.25f, 10.25f, 10.25f, 0x00FF00);
    EXPECT_EQ(s.canvas.pixel(3, 3), 0xFF00FF00u);
    EXPECT_EQ(s.depth[3 * canvasWidth + 3], 10.25f);
}

TEST(FloatDepthSpan, DepthsCutsAndBothPaths) {
    for (SpanPath path : {SpanPath::scalar, SpanPath::simd}) {
        spanPath = path;
        struct Case {
            int16_t xA, xB;
            float zA, zB;
            int firstX;
            std::vector<float> expected;   // from firstX on
        } cases[] = {
            {0, 7, 100, 107, 0, {100, 101, 102, 103, 104, 105, 106}},
            {7, 0, 107, 100, 0, {100, 101, 102, 103, 104, 105, 106}},
            {-3, 4, 97, 104, 0, {100, 101, 102, 103}},        // cut left: the depth the row would have at 0
            {14, 20, 0, 6, 14, {0, 1}},                        // cut at the right edge of a 16-wide screen
            {2, 11, 0.5f, 5.0f, 2, {0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f}},
        };
        for (const Case& c : cases) {
            FloatCanvas s(16, 4);
            fillFlatSpanFloatDepth(s.canvas.frame.data(), s.depth.data(), c.zA, c.zB, c.xA, c.xB, 1, 0x00ABCDEF);
            EXPECT_EQ(s.drawn(), c.expected.size());
            for (size_t k = 0; k < c.expected.size(); ++k) {
                EXPECT_EQ(s.depth[16 + c.firstX + k], c.expected[k]) << c.xA << ".." << c.xB << " at " << k;
                EXPECT_EQ(s.canvas.pixel(c.firstX + int(k), 1), 0xFFABCDEFu);
            }
        }
        FloatCanvas rows(16, 4);
        for (int16_t y : {-1, 4, 5})
            fillFlatSpanFloatDepth(rows.canvas.frame.data(), rows.depth.data(), 1, 1, 0, 8, y, 0);
        EXPECT_EQ(rows.drawn(), 0u);
    }
    spanPath = KALVORIA_SIMD ? SpanPath::simd : SpanPath::scalar;
}

// Depth is walked in single precision in a fixed order: each row adds its
// edge's slope to the side's depth, and along a row lane k of the first group
// is zL + k * dz, each later group adds 4 * dz and the last pixels take the
// lanes the groups reached. With these depths no sum is exact, and that order
// gives other floats than zL + x * dz (checked below), so the test shows it.
TEST(FloatDepthSpan, DepthsAccumulateInTheirStatedOrder) {
    const float zTop = 1000.1f, zBottom = 1003.7f;
    const float rowSlope = static_cast<float>((static_cast<double>(zBottom) - zTop) / 30);
    const float pixelSlope = static_cast<float>((static_cast<double>(zBottom) - zTop) / 11);
    bool rowOrderMatters = false, pixelOrderMatters = false;
    for (SpanPath path : {SpanPath::scalar, SpanPath::simd}) {
        spanPath = path;
        // The long edge stands in column 0, so column 0 of row r holds side A's depth after r rows.
        FloatCanvas tri(canvasWidth, canvasView);
        tri.fill(packScreenPoint(0, 0), packScreenPoint(0, 30), packScreenPoint(20, 15), zTop, zBottom, 1001.3f, 0);
        float z = zTop;
        for (int r = 1; r < 30; ++r) {
            z = z + rowSlope;
            EXPECT_EQ(tri.depth[r * canvasWidth], z) << "row " << r;
            rowOrderMatters |= z != zTop + static_cast<float>(r) * rowSlope;
        }
        // Eleven pixels: two groups of four, then three from the lanes the groups reached.
        FloatCanvas span(16, 4);
        fillFlatSpanFloatDepth(span.canvas.frame.data(), span.depth.data(), zTop, zBottom, 0, 11, 1, 0);
        float lanes[4];
        for (int k = 0; k < 4; ++k) lanes[k] = zTop + static_cast<float>(k) * pixelSlope;
        for (int x = 0; x < 11; ++x) {
            EXPECT_EQ(span.depth[16 + x], lanes[x % 4]) << "pixel " << x;
            pixelOrderMatters |= lanes[x % 4] != zTop + static_cast<float>(x) * pixelSlope;
            if (x % 4 == 3) for (float& lane : lanes) lane = lane + 4.0f * pixelSlope;
        }
        EXPECT_EQ(span.drawn(), 11u);
    }
    EXPECT_TRUE(rowOrderMatters);
    EXPECT_TRUE(pixelOrderMatters);
    spanPath = KALVORIA_SIMD ? SpanPath::simd : SpanPath::scalar;
}

TEST(FloatDepthSpan, FourWideAgreesWithScalarOnRandomTriangles) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        RandomTriangles source{std::mt19937(seed), canvasWidth, canvasView};
        std::vector<ScreenPoint> points;
        std::vector<float> depths;
        std::vector<uint32_t> colours;
        for (int i = 0; i < 150 * 3; ++i) {
            points.push_back(source.point());
            // Fractional depths, some exactly repeated, some beyond the far limit.
            depths.push_back(source.pick(0, 4) ? source.pick(-20000, 7000) / 8.0f : 1000.0f);
            colours.push_back(static_cast<uint32_t>(source.rng()));
        }
        auto render = [&](SpanPath path) {
            spanPath = path;
            FloatCanvas s(canvasWidth, canvasView);
            for (size_t i = 0; i < points.size(); i += 3)
                s.fill(points[i], points[i + 1], points[i + 2], depths[i], depths[i + 1], depths[i + 2], colours[i]);
            return s;
        };
        FloatCanvas simd = render(SpanPath::simd), scalar = render(SpanPath::scalar);
        ASSERT_EQ(simd.canvas.frame, scalar.canvas.frame) << "seed " << seed;
        ASSERT_EQ(0, std::memcmp(simd.depth.data(), scalar.depth.data(), simd.depth.size() * sizeof(float)))
            << "seed " << seed;
        EXPECT_GT(simd.drawn(), 0u);
    }
    spanPath = KALVORIA_SIMD ? SpanPath::simd : SpanPath::scalar;
}
