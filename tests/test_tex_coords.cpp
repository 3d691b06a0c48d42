#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "maps/tex_coords.h"
#include "mesh/mesh_store.h"
#include "pipeline/projection.h"
#include "shell/view_state.h"

namespace {

struct Expected {
    Float3 p;
    int u, v;
};

void expectKind(uint8_t kind, const std::vector<Expected>& cases) {
    meshStore.vertexCount = static_cast<uint16_t>(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) meshStore.vertices[i] = cases[i].p;
    meshStore.texCoords[cases.size()] = 0xDEADBEEFu;   // one past the last vertex stays untouched
    viewState.texCoordKind = kind;
    generateTexCoords(viewState.texCoordKind);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Expected& c = cases[i];
        uint32_t t = meshStore.texCoords[i];
        EXPECT_EQ(mapCoordU(t), c.u) << "kind " << int(kind) << " (" << c.p.x << ", " << c.p.y << ", " << c.p.z << ")";
        EXPECT_EQ(mapCoordV(t), c.v) << "kind " << int(kind) << " (" << c.p.x << ", " << c.p.y << ", " << c.p.z << ")";
    }
    EXPECT_EQ(meshStore.texCoords[cases.size()], 0xDEADBEEFu);
}

}  // namespace

TEST(TexCoords, PlanarKinds) {
    // 0.501953125 * 256 + 256 = 384.5 and 0.505859375 * 256 + 256 = 385.5: ties go to the even neighbour.
    // +1 would reach 512, one past the maps' last texel: held at 511.
    expectKind(0, {{{1, -1, 0}, 511, 0},
                   {{0, 0, 0}, 256, 256},
                   {{0.25f, 0.5f, -0.75f}, 320, 384},
                   {{0.501953125f, 0.505859375f, 0}, 384, 386},
                   {{-1, 1, 1}, 0, 511},
                   {{0.998046875f, 0.99609375f, 0}, 511, 511},   // 511.5 ties to 512, then held; 511 stays
                   {{1.5f, 0.99609375f, 0}, 511, 511}});
    expectKind(1, {{{0, 0, 0}, 256, 256},
                   {{0, 1, 1}, 511, 511},
                   {{0.25f, 0.5f, -0.75f}, 384, 64},
                   {{0, 0.501953125f, -0.505859375f}, 384, 126}});
    expectKind(2, {{{0, 0, 0}, 256, 256},
                   {{0, 1, 1}, 511, 511},
                   {{0.25f, 0.5f, -0.75f}, 64, 384},
                   {{0, 0.501953125f, 0.505859375f}, 386, 384}});
}

TEST(TexCoords, Spherical) {
    const float tiny = 1e-6f;
    expectKind(3, {{{0, 0, 0}, 256, 256},
                   {{1, 0, 0}, 320, 256},
                   {{0, 1, 0}, 256, 320},
                   {{0, -1, 0}, 256, 192},
                   {{0, 0, 1}, 256, 256},
                   {{0, 0, -1}, 384, 256},
                   {{-1, 0, 0}, 192, 256},
                   // The seam lies along -z: 384 on its +x side, 128 on its -x side.
                   {{tiny, 0, -1}, 384, 256},
                   {{-tiny, 0, -1}, 128, 256},
                   // Signed zeros on the axis: atan2(+0, -0) = pi, atan2(-0, -0) = -pi.
                   {{0.0f, 1, -0.0f}, 384, 320},
                   {{-0.0f, 1, -0.0f}, 128, 320},
                   // v = 256 * atan(1 / sqrt 2) / pi + 256 = 306.19...
                   {{1, 1, 0}, 320, 306}});
}

TEST(TexCoords, AValueJustOffAHalfIsRoundedOnceFromItsExactValue) {
    // 256 x + 256 = 247.49999905 for the float just below -8.5 / 256, and the
    // spherical u of (0x1.f7496p-5, 0, 1) is 258.5000001: rounded to float
    // first, both would become the half and go to the even neighbour.
    const float belowHalf = std::nextafter(-0.033203125f, -1.0f);
    expectKind(0, {{{belowHalf, -0.033203125f, 0}, 247, 248}});
    expectKind(3, {{{0x1.f7496p-5f, 0, 1}, 259, 256}});
}

TEST(TexCoords, NegativeValuesPackAsSigned16) {
    expectKind(0, {{{-1.5f, -2, 0}, -128, -256}});
    EXPECT_EQ(meshStore.texCoords[0], 0xFF00FF80u);
}

TEST(TexCoords, NaNAndHugePositionsGiveTheIndefiniteValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    expectKind(0, {{{nan, 1e9f, 0}, -32768, -32768}});
    expectKind(3, {{{nan, 0, 0}, -32768, -32768}});
}

TEST(TexCoords, CyclingThroughTheFourKindsRestoresTheStart) {
    const Float3 points[] = {{0.3f, -0.7f, 0.1f}, {-1, 1, -1}, {0.501953125f, 0.2f, -0.9f}, {0, 0, -1}};
    meshStore.vertexCount = 4;
    for (int i = 0; i < 4; ++i) meshStore.vertices[i] = points[i];
    viewState.texCoordKind = 0;
    generateTexCoords(viewState.texCoordKind);
    const std::vector<uint32_t> start(meshStore.texCoords, meshStore.texCoords + 4);
    for (int press = 1; press <= 4; ++press) {
        viewState.texCoordKind = static_cast<uint8_t>(press % 4);
        generateTexCoords(viewState.texCoordKind);
        std::vector<uint32_t> now(meshStore.texCoords, meshStore.texCoords + 4);
        EXPECT_EQ(now == start, press == 4) << press;
    }
}
