#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "mesh/builtin_objects.h"
#include "mesh/mesh_store.h"

namespace {

uint32_t wordAt(const void* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

void boundingBox(Float3& lo, Float3& hi) {
    lo = hi = meshStore.vertices[0];
    for (uint32_t i = 1; i < meshStore.vertexCount; ++i) {
        Float3 v = meshStore.vertices[i];
        lo = {std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z)};
        hi = {std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z)};
    }
}

}  // namespace

TEST(BuiltinObjects, TablesEndWithTheEndWord) {
    EXPECT_EQ(wordAt(&heartVertices[heartVertexCount * 3]), 0xFFFFFFFFu);
    EXPECT_EQ(wordAt(&heartFaces[heartFaceCount]), 0xFFFFFFFFu);
    EXPECT_EQ(wordAt(&tetraVertices[tetraVertexCount]), 0xFFFFFFFFu);
    EXPECT_EQ(wordAt(&tetraFaces[tetraFaceCount]), 0xFFFFFFFFu);
}

TEST(BuiltinObjects, HeartLoadsWithMarkersAndExactCoordinates) {
    loadHeartObject();
    ASSERT_EQ(meshStore.vertexCount, 76);
    ASSERT_EQ(meshStore.faceCount, 108);
    EXPECT_EQ(wordAt(&meshStore.vertices[76].x), 0xFFFFFFFFu);
    EXPECT_EQ(wordAt(&meshStore.faces[108]), 0xFFFFFFFFu);
    // First, a negative one, and the last vertex.
    EXPECT_EQ(meshStore.vertices[0].x, 125.0f);
    EXPECT_EQ(meshStore.vertices[12].z, -20.0f);
    EXPECT_EQ(meshStore.vertices[75].x, 150.0f);
    EXPECT_EQ(meshStore.vertices[75].y, 240.0f);
    EXPECT_EQ(meshStore.vertices[75].z, -125.0f);
    EXPECT_EQ(meshStore.faces[107].a, 69);
    EXPECT_EQ(meshStore.faces[107].c, 75);
}

TEST(BuiltinObjects, HeartFacesUseEveryVertex) {
    loadHeartObject();
    bool used[76] = {};
    for (uint32_t f = 0; f < meshStore.faceCount; ++f) {
        Face face = meshStore.faces[f];
        ASSERT_LT(face.a, 76);
        ASSERT_LT(face.b, 76);
        ASSERT_LT(face.c, 76);
        used[face.a] = used[face.b] = used[face.c] = true;
    }
    for (int i = 0; i < 76; ++i) EXPECT_TRUE(used[i]) << "vertex " << i;
}

TEST(BuiltinObjects, HeartBoxAfterPreparation) {
    loadHeartObject();
    prepareMesh();
    Float3 lo, hi;
    boundingBox(lo, hi);
    // Half-extents 165, 125 and 137.5: x spans the unit box, y and z are centred within it.
    // 165 times the rounded reciprocal of 165 is 1 to within an ulp.
    EXPECT_FLOAT_EQ(lo.x, -1.0f);
    EXPECT_FLOAT_EQ(hi.x, 1.0f);
    EXPECT_EQ(lo.x, -hi.x);
    EXPECT_EQ(lo.y, -hi.y);
    EXPECT_EQ(lo.z, -hi.z);
    EXPECT_NEAR(hi.y, 125.0 / 165.0, 1e-6);
    EXPECT_NEAR(lo.y, -125.0 / 165.0, 1e-6);
    EXPECT_NEAR(hi.z, 137.5 / 165.0, 1e-6);
    EXPECT_NEAR(lo.z, -137.5 / 165.0, 1e-6);
}

TEST(BuiltinObjects, TetrahedronLoads) {
    loadTetrahedron();
    ASSERT_EQ(meshStore.vertexCount, 4);
    ASSERT_EQ(meshStore.faceCount, 4);
    EXPECT_EQ(meshStore.vertices[3].z, -1.0f);
    EXPECT_EQ(meshStore.faces[1].a, 3);
    EXPECT_EQ(meshStore.faces[3].c, 3);
    EXPECT_EQ(wordAt(&meshStore.vertices[4].x), 0xFFFFFFFFu);
    EXPECT_EQ(wordAt(&meshStore.faces[4]), 0xFFFFFFFFu);
}

TEST(BuiltinObjects, LoadingTwiceGivesTheSameStore) {
    for (void (*load)() : {loadHeartObject, loadTetrahedron}) {
        load();
        uint16_t v = meshStore.vertexCount, f = meshStore.faceCount;
        static Float3 vertices[77];
        static Face faces[109];
        std::memcpy(vertices, meshStore.vertices, sizeof(Float3) * (v + 1u));
        std::memcpy(faces, meshStore.faces, sizeof(Face) * (f + 1u));
        // Overwrite with the other object in between.
        loadTetrahedron();
        loadHeartObject();
        load();
        EXPECT_EQ(meshStore.vertexCount, v);
        EXPECT_EQ(meshStore.faceCount, f);
        EXPECT_EQ(std::memcmp(vertices, meshStore.vertices, sizeof(Float3) * v + 4), 0);
        EXPECT_EQ(std::memcmp(faces, meshStore.faces, sizeof(Face) * f + 4), 0);
    }
}
