/*
 * Tests the generators from single sweeps up to finished meshes. The sweep functions turn curve
 * points into rings of 20 vertices at a given offset in the generator store, and orientBlock then
 * turns such a block in place. The whole generators take their inputs from the view state and
 * leave prepared vertices, faces, normals and texture coordinates in the mesh store. All of this
 * is global state, so each test sets the points it depends on first, and copies any block that a
 * later call will overwrite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "pipeline/projection.h"
#include "shell/view_state.h"
#include "procedural/generators.h"
#include "procedural/profile_panel.h"

namespace {

void expectNear(Float3 got, Float3 want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Gives a repeatable start: no profile rotation, fixed axis points and control points drawn from
// the seed. The redraw comes last because it computes the curve points that the sweeps read. The
// axis points are set here since seeding the control points leaves them alone.
void resetProfiles(uint64_t seed) {
    std::memset(viewState.profileAngles, 0, sizeof viewState.profileAngles);
    profileEditor.axisPoints[0] = {15, 15};
    profileEditor.axisPoints[1] = {30, 30};
    initControlPoints(seed);
    redrawPanel();
}

// Copies the first four bytes, so the same check works on a Float3 and on a Face without reading
// either through a pointer of the wrong type.
uint32_t markerWord(const void* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

bool allFinite(const Float3* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y) || !std::isfinite(v[i].z)) return false;
    return true;
}

}  // namespace

TEST(Generators, RevolutionRingsTurnAboutTheAxisDirection) {
    // Axis (15, 15) to (30, 30): u = (0.7071068, 0.7071068, 0). Ring r turns
    // by 90 - 18r degrees.
    profileEditor.axisPoints[0] = {15, 15};
    profileEditor.axisPoints[1] = {30, 30};
    profileEditor.curvePoints[0] = {100, 0, 0};
    revolveProfile(0, 0);
    const Float3* g = generatorStore.generatedVertices;
    // Ring r starts at vertex 20r. Turning p = (100, 0, 0) by 90 degrees leaves u(u.p) = (50, 50,
    // 0) plus u x p = (0, 0, -70.711). Ring 5 is turned by 0 degrees and so equals the profile,
    // and ring 10, at -90 degrees, flips the sign of z. The axis passes through the origin; only
    // its direction comes from the two points.
    expectNear(g[0], {50, 50, -70.711f}, 2e-3f, "ring 0");
    expectNear(g[100], {100, 0, 0}, 2e-3f, "ring 5");
    expectNear(g[200], {50, 50, 70.711f}, 2e-3f, "ring 10");

    // Coincident axis points: u = 0, the rings are the profile scaled by cos phi.
    profileEditor.axisPoints[1] = {15, 15};
    // Normalising a zero-length axis by plain division would give NaN. With u = 0 only p cos phi
    // is left: 0 at ring 0, 100 at ring 5 and -100 at ring 15, where the angle is -180 degrees.
    revolveProfile(0, 0);
    expectNear(g[0], {0, 0, 0}, 1e-4f, "ring 0, no axis");
    expectNear(g[100], {100, 0, 0}, 1e-4f, "ring 5, no axis");
    expectNear(g[200], {0, 0, 0}, 1e-4f, "ring 10, no axis");
    expectNear(g[300], {-100, 0, 0}, 1e-4f, "ring 15, no axis");
}

TEST(Generators, TubeRingCirclesTheSegmentMidpoint) {
    // Axis points 10 apart give the radius; segment (100, 100) to (120, 100).
    profileEditor.axisPoints[0] = {0, 0};
    profileEditor.axisPoints[1] = {6, 8};
    profileEditor.curvePoints[0] = {100, 100, 0};
    profileEditor.curvePoints[1] = {120, 100, 0};
    sweepTube(0, 0);
    const Float3* g = generatorStore.generatedVertices;
    // The radius is sqrt(6 * 6 + 8 * 8) = 10 and the centre is (110, 100, 0). Point j stands at
    // 18(j + 1) degrees, with y = 100 - 10 cos and z = 10 sin. Point 0 is therefore at 18 degrees,
    // not 0, and point 19 completes the circle.
    expectNear(g[0], {110, 90.489f, 3.090f}, 2e-3f, "point 0");
    expectNear(g[4], {110, 100, 10}, 2e-3f, "point 4");
    expectNear(g[9], {110, 110, 0}, 2e-3f, "point 9");
    expectNear(g[14], {110, 100, -10}, 2e-3f, "point 14");
    expectNear(g[19], {110, 90, 0}, 2e-3f, "point 19");

    // Profile 2's last segment runs to element 60, the origin.
    profileEditor.curvePoints[59] = {40, 30, 0};
    profileEditor.curvePoints[60] = {0, 0, 0};
    sweepTube(2, 800);
    // Profile 2 owns curve points 40 to 59, so its ring 19 lies between elements 59 and 60, around
    // the midpoint (20, 15).
    expectNear(g[800 + 19 * 20 + 4], {20, 15, 10}, 2e-3f, "profile 2, last ring, point 4");
}

TEST(Generators, CountsAndFaceTables) {
    struct Case {
        const char* name;
        void (*generate)(const GeneratorInputs&);
        int vertexCount, faceCount, maxIndex;
        int32_t profileVertexCount;   // -1: left as it was
    };
    // A revolution block has 20 rings, joined all the way round, with 19 quads between neighbours:
    // 20 * 19 * 2 = 760 faces. Tubes join 18, 17 and 16 ring pairs of 20 quads each, giving 720 +
    // 680 + 640 = 2040 faces. The mixed mesh has the first two tubes and one revolution: 720 + 680
    // + 760 = 2160.
    const Case cases[] = {
        {"revolutions", generateRevolutions, 1200, 2280, 1199, -1},
        {"tubes", generateTubes, 1140, 2040, 1139, 380},
        {"mixed", generateMixed, 1160, 2160, 1159, 380},
    };
    for (const Case& c : cases) {
        resetProfiles(0x2024);
        // A value no generator stores as a count, so the revolutions case can show that the
        // variable was left untouched.
        profileVertexCount = -1;
        viewState.texCoordKind = 0;
        // Fills the coordinates with a pattern beforehand, so values left by an earlier case
        // cannot pass as freshly computed ones.
        std::memset(meshStore.texCoords, 0xAB, sizeof(uint32_t) * c.vertexCount);
        c.generate(generatorInputsOf(viewState));
        EXPECT_EQ(meshStore.vertexCount, c.vertexCount) << c.name;
        EXPECT_EQ(meshStore.faceCount, c.faceCount) << c.name;
        EXPECT_EQ(profileVertexCount, c.profileVertexCount) << c.name;
        int maxIndex = 0;
        for (int f = 0; f < meshStore.faceCount; ++f) {
            Face face = meshStore.faces[f];
            for (int idx : {face.a, face.b, face.c}) {
                ASSERT_LT(idx, meshStore.vertexCount) << c.name << " face " << f;
                maxIndex = std::max(maxIndex, idx);
            }
        }
        EXPECT_EQ(maxIndex, c.maxIndex) << c.name;
        // The element just past the last vertex, and likewise past the last face, begins with an
        // all-ones word that ends the list. Both arrays therefore need room for one element more
        // than the count.
        EXPECT_EQ(markerWord(&meshStore.vertices[meshStore.vertexCount]), 0xFFFFFFFFu) << c.name;
        EXPECT_EQ(markerWord(&meshStore.faces[meshStore.faceCount]), 0xFFFFFFFFu) << c.name;
        // Prepared: inside the unit box, with unit normals on every face.
        for (int i = 0; i < meshStore.vertexCount; ++i) {
            Float3 v = meshStore.vertices[i];
            ASSERT_LE(std::fabs(v.x), 1.0f + 1e-6f);
            ASSERT_LE(std::fabs(v.y), 1.0f + 1e-6f);
            ASSERT_LE(std::fabs(v.z), 1.0f + 1e-6f);
        }
        // Texture coordinates follow the prepared positions (kind 0: planar along z).
        for (int i : {0, c.vertexCount / 2, c.vertexCount - 1}) {
            // The unit box maps to 0..512 in each direction: -1 gives 0, 0 gives 256 and 1 gives
            // 512.
            Float3 v = meshStore.vertices[i];
            EXPECT_EQ(meshStore.texCoords[i],
                      packMapCoord(roundToInt16(256 * v.x + 256), roundToInt16(256 * v.y + 256)))
                << c.name << " vertex " << i;
        }
        Float3 n = meshStore.faceNormals[0];
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f) << c.name;
    }
}

TEST(Generators, FaceTablesFollowTheRingLayout) {
    resetProfiles(5);
    const Face* f = meshStore.faces;
    auto expectFace = [&](int i, Face want) {
        EXPECT_EQ(f[i].a, want.a) << "face " << i;
        EXPECT_EQ(f[i].b, want.b) << "face " << i;
        EXPECT_EQ(f[i].c, want.c) << "face " << i;
    };
    generateRevolutions(generatorInputsOf(viewState));
    expectFace(0, {0, 20, 1});
    expectFace(1, {1, 20, 21});
    // Each ring gives 19 quads of two faces. Face 721 is the second half of quad 360 = 18 * 19 +
    // 18, so v = 18 * 20 + 18 = 378 and the face is v + 1, v + 20, v + 21.
    expectFace(721, {379, 398, 399});        // last quad of the sweep: v = 378
    expectFace(722, {0, 1, 380});            // closing the sweep
    expectFace(723, {380, 1, 381});
    expectFace(759, {398, 19, 399});
    expectFace(760, {400, 420, 401});        // profile 1
    expectFace(2279, {1198, 819, 1199});

    generateTubes(generatorInputsOf(viewState));
    expectFace(0, {0, 1, 20});
    expectFace(1, {20, 21, 1});
    // The open quads of all 18 ring pairs come first, 18 * 19 * 2 = 684 faces. The quads that join
    // point 19 back to point 0 follow, two faces for each pair.
    expectFace(684, {0, 19, 20});            // closing ring 0
    expectFace(685, {19, 20, 39});
    expectFace(719, {359, 360, 379});
    expectFace(720, {400, 401, 420});        // profile 1: 17 ring pairs
    expectFace(1400, {800, 801, 820});       // profile 2: 16 ring pairs
    expectFace(2039, {1119, 1120, 1139});

    generateMixed(generatorInputsOf(viewState));
    expectFace(1399, {739, 740, 759});      // closing profile 1's last tube ring
    expectFace(1400, {760, 780, 761});       // the revolution follows the tubes
    expectFace(2159, {1158, 779, 1159});
}

TEST(Generators, ZeroAnglesKeepEveryBlockInPlace) {
    resetProfiles(99);
    revolveProfile(1, 400);
    // orientBlock overwrites the block it turns, so the comparison needs a copy from before the
    // call.
    Float3 before[profileBlockSize];
    std::memcpy(before, &generatorStore.generatedVertices[400], sizeof before);
    orientBlock(viewState.profileAngles[1], 400);
    for (int i = 0; i < profileBlockSize; ++i)
        expectNear(generatorStore.generatedVertices[400 + i], before[i], 1e-3f, "zero angles");
}

TEST(Generators, ProfileAnglesTurnAboutTheBlockCentre) {
    // A quarter turn (64) in each angle; an offset d from the block's centre
    // becomes Rz(a0) Ry(a1) Rx(a2) d.
    struct Case {
        int angle;
        Float3 (*turn)(Float3);
    };
    const Case cases[] = {
        {0, [](Float3 d) { return Float3{-d.y, d.x, d.z}; }},   // about the viewing axis
        {1, [](Float3 d) { return Float3{d.z, d.y, -d.x}; }},   // about the vertical axis
        {2, [](Float3 d) { return Float3{d.x, -d.z, d.y}; }},   // about the horizontal axis
    };
    for (const Case& c : cases) {
        resetProfiles(1234);
        revolveProfile(2, 800);
        Float3 before[profileBlockSize];
        std::memcpy(before, &generatorStore.generatedVertices[800], sizeof before);
        // The pivot is the middle of the block's bounding box, not the mean of its vertices.
        Float3 lo = before[0], hi = before[0];
        for (Float3 v : before) {
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        Float3 centre = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        // Angles count 256 steps to a full turn, so 64 is 90 degrees. The reset at the top of the
        // loop clears the angle set by the previous case, so one angle acts at a time.
        viewState.profileAngles[2][c.angle] = 64;
        orientBlock(viewState.profileAngles[2], 800);
        // A step of 37 shares no factor with the ring size of 20, so the 11 samples fall on
        // different places along the profile as well as on different rings.
        for (int i = 0; i < profileBlockSize; i += 37) {
            Float3 t = c.turn(vecSub(before[i], centre));
            expectNear(generatorStore.generatedVertices[800 + i], {t.x + centre.x, t.y + centre.y, t.z + centre.z},
                       0.05f, "quarter turn");
        }
    }
}

TEST(Generators, MixedEndsWithTheRevolutionOfProfileTwo) {
    // The last 400 vertices of source 5 are profile 2's surface of revolution:
    // the same shape as source 3's third block, up to the unit-box transform.
    resetProfiles(4242);
    generateRevolutions(generatorInputsOf(viewState));
    // Saved now because the mixed generator reuses the store. It leaves the revolution at offset 0
    // there, although the same block starts at vertex 760 in the mesh.
    Float3 revolution[profileBlockSize];
    std::memcpy(revolution, &generatorStore.generatedVertices[800], sizeof revolution);
    generateMixed(generatorInputsOf(viewState));
    const Float3* g = generatorStore.generatedVertices;
    for (int i = 0; i < profileBlockSize; ++i) {
        ASSERT_EQ(g[i].x, revolution[i].x);
        ASSERT_EQ(g[i].y, revolution[i].y);
        ASSERT_EQ(g[i].z, revolution[i].z);
    }
    Float3 a = meshStore.vertices[760], b = meshStore.vertices[761], c = meshStore.vertices[1159];
    Float3 ga = g[0], gb = g[1], gc = g[399];
    // One scale and one shift map the generated points onto the mesh.
    float scale = (b.x - a.x) / (gb.x - ga.x);
    EXPECT_NEAR((c.x - a.x), scale * (gc.x - ga.x), 1e-4f);
    EXPECT_NEAR((c.y - a.y), scale * (gc.y - ga.y), 1e-4f);
}

TEST(Generators, DegenerateProfilesGiveFiniteMeshes) {
    // Axis points on top of each other; then every point in the panel corner,
    // which collapses the revolutions and the tubes to a single point.
    for (bool corner : {false, true}) {
        resetProfiles(31);
        profileEditor.axisPoints[1] = profileEditor.axisPoints[0];
        if (corner) {
            for (ControlPoint& p : profileEditor.controlPoints) p = {0, 0};
            profileEditor.axisPoints[0] = profileEditor.axisPoints[1] = {0, 0};
        }
        // The reset has already drawn the random points, so the curve has to be computed again
        // from the moved ones. In the corner case the mesh has no extent and its faces no area, so
        // dividing by a size or a normal's length without a check would give infinities or NaN.
        redrawPanel();
        for (void (*generate)(const GeneratorInputs&) : {generateRevolutions, generateTubes, generateMixed}) {
            generate(generatorInputsOf(viewState));
            EXPECT_TRUE(allFinite(meshStore.vertices, meshStore.vertexCount)) << corner;
            EXPECT_TRUE(allFinite(meshStore.faceNormals, meshStore.faceCount)) << corner;
        }
    }
}
