#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "mesh/mesh_store.h"

namespace {

void setMesh(std::initializer_list<Float3> vertices, std::initializer_list<Face> faces) {
    meshStore.vertexCount = 0;
    for (Float3 v : vertices) meshStore.vertices[meshStore.vertexCount++] = v;
    meshStore.faceCount = 0;
    for (Face f : faces) meshStore.faces[meshStore.faceCount++] = f;
    writeVertexEndMarker();
    writeFaceEndMarker();
}

// The literal definition: for every vertex, scan every face in order.
void literalVertexNormals(Float3* out) {
    for (uint32_t i = 0; i < meshStore.vertexCount; ++i) {
        Float3 sum{0, 0, 0};
        uint32_t k = 0;
        for (uint32_t f = 0; f < meshStore.faceCount; ++f) {
            Face face = meshStore.faces[f];
            if (face.a == i || face.b == i || face.c == i) {
                sum.x += meshStore.faceNormals[f].x;
                sum.y += meshStore.faceNormals[f].y;
                sum.z += meshStore.faceNormals[f].z;
                ++k;
            }
        }
        float fk = static_cast<float>(k);
        Float3 n{sum.x / fk, sum.y / fk, sum.z / fk};
        vecNormalise(n);
        out[i] = n;
    }
}

}  // namespace

TEST(MeshStore, SingleTriangleIsBoxedAndFacesTheViewer) {
    setMesh({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    prepareMesh();
    const Float3* v = meshStore.vertices;
    EXPECT_FLOAT_EQ(v[0].x, -1.0f);
    EXPECT_FLOAT_EQ(v[0].y, -0.5f);
    EXPECT_FLOAT_EQ(v[1].x, 1.0f);
    EXPECT_FLOAT_EQ(v[2].y, 0.5f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(meshStore.vertexNormals[i].x, 0.0f);
        EXPECT_EQ(meshStore.vertexNormals[i].y, 0.0f);
        EXPECT_EQ(meshStore.vertexNormals[i].z, 1.0f);
    }
    EXPECT_EQ(meshStore.faceNormals[0].z, 1.0f);
}

TEST(MeshStore, BoxKeepsProportions) {
    setMesh({{0, 0, 0}, {4, 2, 1}}, {{0, 1, 1}});
    normaliseToUnitBox(meshStore.vertexCount, meshStore.vertices);
    EXPECT_EQ(meshStore.vertices[0].x, -1.0f);
    EXPECT_EQ(meshStore.vertices[1].x, 1.0f);
    EXPECT_EQ(meshStore.vertices[1].y, 0.5f);
    EXPECT_EQ(meshStore.vertices[1].z, 0.25f);
}

TEST(MeshStore, EndMarkersFollowTheLastElements) {
    setMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    uint32_t word;
    std::memcpy(&word, &meshStore.vertices[3].x, 4);
    EXPECT_EQ(word, 0xFFFFFFFFu);
    std::memcpy(&word, &meshStore.faces[1], 4);
    EXPECT_EQ(word, 0xFFFFFFFFu);
}

TEST(MeshStore, SharedVertexGetsPlainMeanAndRepeatedIndexCountsOnce) {
    // A large face in the z = 0 plane and a small one tilted; vertex 0 is in both.
    // Face 2 names vertex 3 twice.
    setMesh({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 1}, {1, 0, 1}},
            {{0, 1, 2}, {0, 3, 4}, {3, 3, 4}});
    computeFaceNormals();
    computeVertexNormals();
    Float3 expected = {meshStore.faceNormals[0].x + meshStore.faceNormals[1].x,
                       meshStore.faceNormals[0].y + meshStore.faceNormals[1].y,
                       meshStore.faceNormals[0].z + meshStore.faceNormals[1].z};
    expected = {expected.x / 2, expected.y / 2, expected.z / 2};
    vecNormalise(expected);
    EXPECT_EQ(meshStore.vertexNormals[0].x, expected.x);
    EXPECT_EQ(meshStore.vertexNormals[0].y, expected.y);
    EXPECT_EQ(meshStore.vertexNormals[0].z, expected.z);
    // The degenerate face has the zero normal and counts once for vertex 3.
    EXPECT_EQ(meshStore.faceNormals[2].x, 0.0f);
    Float3 ref[5];
    literalVertexNormals(ref);
    EXPECT_EQ(std::memcmp(ref, meshStore.vertexNormals, sizeof ref), 0);
}

TEST(MeshStore, VertexNormalsEqualTheLiteralScanBitForBit) {
    // A small irregular mesh with shared vertices and varied face order.
    meshStore.vertexCount = 40;
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) & 0xFFFF) / 65536.0f - 0.5f;
    };
    for (uint32_t i = 0; i < 40; ++i) meshStore.vertices[i] = {next(), next(), next()};
    meshStore.faceCount = 120;
    for (uint32_t f = 0; f < 120; ++f) {
        meshStore.faces[f] = {static_cast<uint16_t>(f % 40), static_cast<uint16_t>((f * 7 + 3) % 40),
                              static_cast<uint16_t>((f * 13 + 11) % 39)};
    }
    prepareMesh();
    Float3 ref[40];
    literalVertexNormals(ref);
    EXPECT_EQ(std::memcmp(ref, meshStore.vertexNormals, sizeof ref), 0);
}
