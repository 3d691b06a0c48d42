#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "mesh/object_reader.h"

namespace {

MeshFault check(const std::vector<Float3>& vertices, const std::vector<Face>& faces) {
    meshStore.vertexCount = static_cast<uint16_t>(vertices.size());
    meshStore.faceCount = static_cast<uint16_t>(faces.size());
    for (size_t i = 0; i < vertices.size(); ++i) meshStore.vertices[i] = vertices[i];
    for (size_t f = 0; f < faces.size(); ++f) meshStore.faces[f] = faces[f];
    return checkMesh();
}

}  // namespace

TEST(CheckMesh, RefusesWhatThePreparationCannotTake) {
    const float odd = std::nextafter(1.0f, 2.0f), even = std::nextafter(odd, 2.0f);
    struct Case {
        const char* what;
        std::vector<Float3> vertices;
        std::vector<Face> faces;
        MeshFault fault;
    } cases[] = {
        {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, MeshFault::none},
        {"two points", {{0, 0, 0}, {0, 0, 1}}, {{0, 1, 1}}, MeshFault::none},
        {"one vertex", {{0, 0, 0}}, {{0, 0, 0}}, MeshFault::tooFewVertices},
        {"no faces", {{0, 0, 0}, {1, 0, 0}}, {}, MeshFault::noFaces},
        {"index at the count", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3}}, MeshFault::indexOutOfRange},
        {"NaN", {{0, 0, 0}, {1, NAN, 0}, {0, 1, 0}}, {{0, 1, 2}}, MeshFault::notFinite},
        {"infinity", {{0, 0, -INFINITY}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, MeshFault::notFinite},
        {"single point", {{3, 4, 5}, {3, 4, 5}, {3, 4, 5}}, {{0, 1, 2}}, MeshFault::degenerateBox},
        // A half-extent whose reciprocal overflows.
        {"subnormal extent", {{0, 0, 0}, {FLT_TRUE_MIN, 0, 0}}, {{0, 1, 1}}, MeshFault::degenerateBox},
        // Neighbouring floats: their mean rounds (to even) onto the upper one, so
        // the half-extent is 0; the preparation then only centres them.
        {"one ulp", {{odd, 1, 1}, {even, 1, 1}}, {{0, 1, 1}}, MeshFault::none},
        // max + min overflows to infinity.
        {"huge", {{2e38f, 0, 0}, {FLT_MAX, 0, 0}}, {{0, 1, 1}}, MeshFault::degenerateBox},
        {"wide but finite", {{-FLT_MAX, 0, 0}, {FLT_MAX, 0, 0}}, {{0, 1, 1}}, MeshFault::none},
    };
    for (const Case& c : cases) EXPECT_EQ(check(c.vertices, c.faces), c.fault) << c.what;
}

TEST(CheckMesh, BoundsAreThoseAsRead) {
    ASSERT_EQ(check({{1, -2, 3}, {-4, 5, -6}, {0, 0, 10}}, {{0, 1, 2}}), MeshFault::none);
    MeshBounds b = measureMeshBounds();
    EXPECT_EQ(b.min.x, -4.0f);
    EXPECT_EQ(b.min.y, -2.0f);
    EXPECT_EQ(b.min.z, -6.0f);
    EXPECT_EQ(b.max.x, 1.0f);
    EXPECT_EQ(b.max.y, 5.0f);
    EXPECT_EQ(b.max.z, 10.0f);
    // The check works on a copy: the positions are not moved into the unit box.
    EXPECT_EQ(meshStore.vertices[2].z, 10.0f);
}

TEST(CheckMesh, FormatIsTheFirstWord) {
    const uint8_t mm[] = {0x4D, 0x4D, 0, 0};
    const uint8_t m[] = {0x4D};
    EXPECT_FALSE(objectDataIsAsc(mm, 4));
    EXPECT_FALSE(objectDataIsAsc(mm, 2));
    EXPECT_TRUE(objectDataIsAsc(mm + 1, 3));
    EXPECT_TRUE(objectDataIsAsc(m, 1));
    EXPECT_TRUE(objectDataIsAsc(nullptr, 0));
}
