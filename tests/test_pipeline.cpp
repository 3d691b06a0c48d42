#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fade_reference.h"
#include "mesh/mesh_store.h"
#include "pipeline/projection.h"
#include "pipeline/render_frame.h"
#include "maths/rotation.h"
#include "shell/view_state.h"
#include "raster/screen.h"

#include "screen_buffers.h"

namespace {

using Buffers = ScreenBuffers;

void setMesh(std::initializer_list<Float3> vertices, std::initializer_list<Face> faces) {
    meshStore.vertexCount = 0;
    for (Float3 v : vertices) {
        meshStore.vertexNormals[meshStore.vertexCount] = {0, 0, -1};
        meshStore.vertices[meshStore.vertexCount++] = v;
    }
    meshStore.faceCount = 0;
    for (Face f : faces) meshStore.faces[meshStore.faceCount++] = f;
}

}  // namespace

TEST(Projection, RoundsTiesToEvenAndMapsOutOfRangeToMinus32768) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in;
        int16_t out;
    } cases[] = {{0.5f, 0},         {1.5f, 2},        {2.5f, 2},          {-0.5f, 0},      {-1.5f, -2},
                 {384.5f, 384},     {32767.4f, 32767}, {32767.5f, -32768}, {-32768.0f, -32768},
                 {-32767.6f, -32768}, {1e9f, -32768},  {-1e9f, -32768},    {nan, -32768},   {inf, -32768},
                 {-inf, -32768}};
    for (const Case& c : cases) {
        EXPECT_EQ(roundToInt16(c.in), c.out) << c.in;
        EXPECT_EQ(roundToInt16(static_cast<double>(c.in)), c.out) << c.in << " as double";
    }
}

#if KALVORIA_SIMD
// Four vertices at a time give each vertex's one-at-a-time values: the
// rounding cases above and random values from well inside to far outside
// the 16-bit range, in every lane.
TEST(Projection, FourVerticesAtATimeGiveTheOneVertexValues) {
    const float special[] = {0.5f, 1.5f, 2.5f, -0.5f, -1.5f, 384.5f, 32767.4f, 32767.5f, -32768.0f, -32767.6f,
                             1e9f, -1e9f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), -0.0f};
    uint32_t state = 5;
    auto next = [&](int k) {
        state = state * 1664525u + 1013904223u;
        if (k % 3 == 0) return special[state >> 28];
        const float scale = (state >> 28) < 8 ? 1.0f / 128 : 1.0f;
        return static_cast<float>(static_cast<int32_t>(state) >> 12) * scale;
    };
    for (int trial = 0; trial < 500; ++trial) {
        Float3 v[4], n[4];
        for (int k = 0; k < 4; ++k) {
            v[k] = {next(k + trial), next(k + trial + 1), next(k + trial + 2)};
            n[k] = {next(k + trial) / 4096.0f, next(k + trial + 1) / 4096.0f, 0.0f};
        }
        uint32_t points[4], coords[4];
        int16_t depths[4];
        screenPointsOfFour(v, points, depths);
        normalCoordsOfFour(n, coords);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(points[k], screenPointOf(v[k])) << v[k].x << ", " << v[k].y;
            EXPECT_EQ(depths[k], z16Of(v[k])) << v[k].z;
            EXPECT_EQ(coords[k], normalCoordOf(n[k])) << n[k].x << ", " << n[k].y;
        }
    }
}
#endif

TEST(Projection, NormalCoordRoundsTheExactValueOnce) {
    // 255 n + 255 for n = 0.5 + 2^-24 is 382.5000152: 383. Formed in float it
    // would be the tie 382.5 and give 382.
    const float n = 0x1.000002p-1f;
    EXPECT_EQ(normalCoordOf({n, -n, 0}), (127u << 16) | 383u);
    EXPECT_EQ(normalCoordOf({0.5f, 0.5f, 0}), (382u << 16) | 382u);   // a true tie goes to the even neighbour
}

// The face-colour index: the mean normal's coordinate clamped into the map,
// every refusal of the rounding (-32768) at 0; four faces at a time give the
// one-face bits for unit normals, ties, values off the map and past 16 bits,
// infinities and NaN.
TEST(Projection, FaceNormalIndexClampsAndFourFacesAgree) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Mean x = v (three equal vertices): 255 v + 255 = 306 (0.2), 510 (1), 0 (-1),
    // 382.5 -> 382 (0.5, a tie), -2295 -> 0, 765 -> 511, 32767.5 rounds to 32768 -> refused -> 0.
    const float values[] = {0.2f, 1.0f, -1.0f, 0.5f, 0x1.000002p-1f, -10.0f, 2.0f, 127.5f, 127.49f,
                            200.0f, 1e9f, -1e9f, nan, inf, -inf, 0.0f};
    std::vector<Float3> normals;
    for (float v : values) normals.push_back({v, -v, 0.0f});
    auto index = [](int u, int v) { return static_cast<uint32_t>(v * 512 + u); };
    const uint32_t expected[] = {index(306, 204), index(510, 0),   index(0, 510), index(382, 128),
                                 index(383, 127), index(0, 511),   index(511, 0), index(0, 0),
                                 index(511, 0),   index(0, 0),     index(0, 0),   index(0, 0),
                                 index(0, 0),     index(0, 0),     index(0, 0),   index(255, 255)};
    for (uint16_t i = 0; i < normals.size(); ++i)
        EXPECT_EQ(faceNormalIndex(normals.data(), Face{i, i, i}), expected[i]) << values[i];
#if KALVORIA_SIMD
    // Random faces over those normals and random ones, whose three vertices differ.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int k = 0; k < 2000; ++k) {
        const float scale = k % 3 == 0 ? 1.0f : 300.0f;
        normals.push_back({(static_cast<float>(next() >> 8) / 8388608.0f - 1.0f) * scale,
                           (static_cast<float>(next() >> 8) / 8388608.0f - 1.0f) * scale, 0.0f});
    }
    std::vector<Face> faces;
    for (int k = 0; k < 4000; ++k) {
        auto pick = [&] { return static_cast<uint16_t>(next() % normals.size()); };
        faces.push_back({pick(), pick(), pick()});
    }
    for (size_t f = 0; f + 4 <= faces.size(); f += 4) {
        uint32_t four[4];
        storeLanes(four, faceNormalIndicesOfFour(normals.data(), faces.data() + f));
        for (int j = 0; j < 4; ++j) ASSERT_EQ(four[j], faceNormalIndex(normals.data(), faces[f + j])) << f + j;
    }
#endif
}

TEST(Projection, PacksScreenPointsAndMapCoordinates) {
    uint32_t p = packScreenPoint(-3, 700);
    EXPECT_EQ(p, 0xFFFD02BCu);
    EXPECT_EQ(screenPointX(p), -3);
    EXPECT_EQ(screenPointY(p), 700);
    uint32_t c = normalCoordOf({0, 0, -1});
    EXPECT_EQ(c, (255u << 16) | 255u);
    EXPECT_EQ(normalCoordOf({1, -1, 0}), (0u << 16) | 510u);
}

// The fixed sines and cosines: a mistyped entry would be far from the true
// value; the eight entries where C libraries disagree keep glibc's value.
TEST(Rotation, AngleTableIsWithinOneUlpOfTheExactValues) {
    auto ulpsApart = [](float a, float b) {
        int32_t ia, ib;
        std::memcpy(&ia, &a, 4);
        std::memcpy(&ib, &b, 4);
        if ((ia < 0) != (ib < 0)) return (ia & 0x7FFFFFFF) + (ib & 0x7FFFFFFF);
        return ia > ib ? ia - ib : ib - ia;
    };
    for (uint32_t a = 0; a < 256; ++a) {
        const double t = static_cast<double>(static_cast<float>(a) * angleFactor);
        EXPECT_LE(ulpsApart(angleSine(a), static_cast<float>(std::sin(t))), 1) << "sine of " << a;
        EXPECT_LE(ulpsApart(angleCosine(a), static_cast<float>(std::cos(t))), 1) << "cosine of " << a;
        EXPECT_EQ(angleSine(a + 256), angleSine(a));
    }
    const std::pair<uint32_t, uint32_t> kept[] = {{12, 0x3e94a032u}, {134, 0xbe164076u}};
    for (auto [angle, bits] : kept) {
        float s = angleSine(angle);
        uint32_t b;
        std::memcpy(&b, &s, 4);
        EXPECT_EQ(b, bits) << angle;
    }
    EXPECT_EQ(angleSine(0), 0.0f);
    EXPECT_EQ(angleCosine(0), 1.0f);
    EXPECT_EQ(angleSine(64), 1.0f);
}

// Every point, four at a time or alone at a run's end, in place or not, gets
// the bits of the sum (x * c0 + y * c1) + z * c2 (+ offset) in single
// precision: random values, zeros of either sign, infinities and NaN.
TEST(Rotation, TransformsGiveTheSingleSumsBitsForEveryPointOfARun) {
    uint32_t state = 77;
    auto nextFloat = [&state] {
        state = state * 1664525u + 1013904223u;
        const uint32_t pick = state >> 28;
        if (pick == 0) return -0.0f;
        if (pick == 1) return std::numeric_limits<float>::infinity();
        if (pick == 2) return std::numeric_limits<float>::quiet_NaN();
        return static_cast<float>(static_cast<int32_t>(state) >> 8) / 4096.0f;
    };
    // The same bits, or both not a number (which NaN a sum of two gives is no concern of the picture).
    auto bits = [](float f) { return std::isnan(f) ? 0x7FC00000u : std::bit_cast<uint32_t>(f); };
    for (int trial = 0; trial < 40; ++trial) {
        Matrix3 m;
        for (auto& row : m.m)
            for (float& e : row) e = nextFloat() / 1000.0f;
        const Float3 offset = {nextFloat(), nextFloat(), nextFloat()};
        const uint32_t count = static_cast<uint32_t>(trial % 11);
        std::vector<Float3> src(count), moved(count), shifted(count);
        for (Float3& p : src) p = {nextFloat(), nextFloat(), nextFloat()};
        transformPoints(m, src.data(), moved.data(), count);
        transformAndShiftPoints(m, src.data(), shifted.data(), count, offset);
        std::vector<Float3> inPlace = src;
        transformPoints(m, inPlace.data(), inPlace.data(), count);
        for (uint32_t i = 0; i < count; ++i) {
            const Float3 p = src[i];
            for (int r = 0; r < 3; ++r) {
                const float sum = (p.x * m.m[r][0] + p.y * m.m[r][1]) + p.z * m.m[r][2];
                const float shift = r == 0 ? offset.x : r == 1 ? offset.y : offset.z;
                const float* got[] = {&moved[i].x, &inPlace[i].x, &shifted[i].x};
                EXPECT_EQ(bits(got[0][r]), bits(sum)) << "trial " << trial << ", point " << i << ", row " << r;
                EXPECT_EQ(bits(got[1][r]), bits(sum)) << "in place: trial " << trial << ", point " << i;
                EXPECT_EQ(bits(got[2][r]), bits(sum + shift)) << "shifted: trial " << trial << ", point " << i;
            }
        }
    }
}

TEST(Pipeline, ModelVerticesLandWhereTheViewPutsThem) {
    Buffers b(1366, 768);
    resetViewState(screen.viewHeight);
    EXPECT_EQ(viewState.viewScale, 334.0f);
    setMesh({{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 2}});
    renderFrame(viewState);
    const Float3* vv = meshStore.viewVertices;
    EXPECT_EQ(vv[0].x, 1017.0f);
    EXPECT_EQ(vv[0].y, 384.0f);
    EXPECT_EQ(vv[0].z, 1000.0f);
    EXPECT_EQ(vv[1].x, 683.0f);
    EXPECT_EQ(vv[1].z, 1334.0f);
    // Mode 0 plots the vertices, white, nothing else.
    EXPECT_EQ(b.frame[384 * 1366 + 1017], 0xFFFFFFFFu);
    EXPECT_EQ(b.frame[718 * 1366 + 683], 0u);   // y 718 is beyond viewHeight 668: not plotted
    EXPECT_EQ(b.depth[0], int32_t(integerDepthClear));

    // A quarter turn about the vertical axis brings (1, 0, 0) towards the viewer.
    viewState.rotationAngles[0] = 64;
    renderFrame(viewState);
    EXPECT_NEAR(vv[0].z, 1000.0f - 334.0f, 1e-3f);
    EXPECT_NEAR(vv[0].x, 683.0f, 1e-3f);
}

TEST(Pipeline, ModeZeroStopsAtTheFirstVertexOffThePicture) {
    Buffers b(1366, 768);
    resetViewState(screen.viewHeight);
    viewState.viewScale = 1.0f;
    // x = 0 on screen for the first vertex: model x = -683.
    setMesh({{-683, 0, 0}, {10, 10, 0}, {20, 20, 0}, {30, 30, 0}}, {{0, 1, 2}, {3, 0, 1}});
    renderFrame(viewState);
    EXPECT_EQ(b.frame[(384 + 10) * 1366 + 693], 0u);
    EXPECT_EQ(b.frame[(384 + 20) * 1366 + 703], 0u);
    // Face 1 plots vertex 3, then stops at vertex 0.
    EXPECT_EQ(b.frame[(384 + 30) * 1366 + 713], 0xFFFFFFFFu);
}

TEST(Pipeline, FloatModeClearsDepthTo6000Point1) {
    Buffers b(500, 500);
    resetViewState(screen.viewHeight);
    viewState.renderMode = RenderMode::floatDepthFlat;
    setMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    renderFrame(viewState);
    float d;
    std::memcpy(&d, &b.depth[0], 4);
    EXPECT_EQ(d, 6000.1f);
    EXPECT_EQ(uint32_t(b.depth[500 * 399 + 499]), 0x45BB80CDu);
    EXPECT_EQ(b.depth[500 * 400], 0);   // the margin is never cleared
}

TEST(Pipeline, ModeThirteenEdgeLimits) {
    Buffers b(1366, 768);
    resetViewState(screen.viewHeight);
    viewState.renderMode = RenderMode::simpleLine;
    viewState.viewScale = 1.0f;
    // Edge a-b from (683, 384) down to y = viewHeight (668): drawn.
    setMesh({{0, 0, 0}, {0, 284, 0}, {5, 5, 0}}, {{0, 1, 2}});
    renderFrame(viewState);
    EXPECT_EQ(b.frame[600 * 1366 + 683], 0x0000FF00u);
    // To y = viewHeight + 1: the whole edge is skipped.
    setMesh({{0, 0, 0}, {0, 285, 0}, {5, 5, 0}}, {{0, 1, 2}});
    renderFrame(viewState);
    EXPECT_EQ(b.frame[600 * 1366 + 683], 0u);
    // A negative coordinate skips it too.
    setMesh({{0, 0, 0}, {-700, 0, 0}, {5, 5, 0}}, {{0, 1, 2}});
    renderFrame(viewState);
    EXPECT_EQ(b.frame[384 * 1366 + 600], 0u);
}

// A line's pixel in column screenWidth lands in column 0 of the row below:
// below the lowest point for an edge down that column. The next frame, which
// draws elsewhere, still clears it.
TEST(Pipeline, TheNextFrameClearsTheLinePixelPastTheRowsEnd) {
    Buffers b(1366, 768);
    resetViewState(screen.viewHeight);
    viewState.renderMode = RenderMode::simpleLine;
    viewState.viewScale = 1.0f;
    // Edge a-b down column 1366 from row 484, the lowest point, to row 384.
    setMesh({{683, 100, 0}, {683, 0, 0}, {5, 5, 0}}, {{0, 1, 2}});
    renderFrame(viewState);
    ASSERT_EQ(b.frame[485 * 1366 + 0], 0x0000FF00u);
    setMesh({{-300, -200, 0}, {-290, -200, 0}, {-300, -190, 0}}, {{0, 1, 2}});
    renderFrame(viewState);
    EXPECT_EQ(b.frame[485 * 1366 + 0], 0u);
}

TEST(Pipeline, FadeMatchesThePlainDefinitionInBothPaths) {
    for (int w : {37, 64}) {
        Buffers b(w, 130);
        uint32_t seed = 99;
        for (uint32_t& px : b.frame) {
            seed = seed * 1664525u + 1013904223u;
            px = seed;
        }
        std::vector<uint32_t> start = b.frame, expected = b.frame;
        referenceFade(expected, w, screen.viewHeight);
        fadeTrails(1);
        EXPECT_EQ(b.frame, expected) << "width " << w;
        b.frame = start;
        FrameBuffer = b.frame.data();
        fadeTrailsScalar(1);
        EXPECT_EQ(b.frame, expected) << "scalar, width " << w;
    }
}
