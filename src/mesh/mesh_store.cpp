#include "mesh/mesh_store.h"

#include <cmath>
#include <cstring>

MeshStore meshStore;

void writeVertexEndMarker() {
    std::memcpy(&meshStore.vertices[meshStore.vertexCount].x, &meshEndMarker, 4);
}

void writeFaceEndMarker() {
    std::memcpy(&meshStore.faces[meshStore.faceCount], &meshEndMarker, 4);
}

void normaliseToUnitBox(uint32_t count, Float3* points) {
    float h = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float lo = (&points[0].x)[axis], hi = lo;
        for (uint32_t i = 1; i < count; ++i) {
            float q = (&points[i].x)[axis];
            if (q < lo) lo = q;
            if (q > hi) hi = q;
        }
        float centre = (hi + lo) / 2.0f;
        for (uint32_t i = 0; i < count; ++i) {
            float& q = (&points[i].x)[axis];
            q -= centre;
            if (q > h) h = q;
        }
    }
    // All points equal (a generator can make that from a degenerate profile):
    // they now sit at the origin, and scaling by 1/0 would make them NaN.
    if (h == 0.0f) return;
    // Exactly rounded, so every processor gives the same bits.
    float scale = 1.0f / h;
    for (uint32_t i = 0; i < count; ++i) {
        points[i].x *= scale;
        points[i].y *= scale;
        points[i].z *= scale;
    }
}

void computeFaceNormals() {
    const Float3* v = meshStore.vertices;
    for (uint32_t f = 0; f < meshStore.faceCount; ++f) {
        Face face = meshStore.faces[f];
        Float3 n = vecCross(vecSub(v[face.b], v[face.a]), vecSub(v[face.c], v[face.b]));
        vecNormalise(n);
        meshStore.faceNormals[f] = n;
    }
}

void computeVertexNormals() {
    // One pass over the faces in face order gives every vertex the same
    // single-precision sums as scanning all faces per vertex: each vertex sees
    // its faces in the same order. A face naming a vertex twice adds once.
    static uint32_t useCount[maxMeshVertices + 1];
    uint32_t n = meshStore.vertexCount;
    for (uint32_t i = 0; i < n; ++i) {
        meshStore.vertexNormals[i] = {0.0f, 0.0f, 0.0f};
        useCount[i] = 0;
    }
    auto add = [](uint32_t i, Float3 fn) {
        Float3& s = meshStore.vertexNormals[i];
        s.x += fn.x;
        s.y += fn.y;
        s.z += fn.z;
        ++useCount[i];
    };
    for (uint32_t f = 0; f < meshStore.faceCount; ++f) {
        Face face = meshStore.faces[f];
        Float3 fn = meshStore.faceNormals[f];
        add(face.a, fn);
        if (face.b != face.a) add(face.b, fn);
        if (face.c != face.a && face.c != face.b) add(face.c, fn);
    }
    for (uint32_t i = 0; i < n; ++i) {
        Float3& s = meshStore.vertexNormals[i];
        // An unused vertex divides 0 by 0: its NaN normal is never read.
        float k = static_cast<float>(useCount[i]);
        s = {s.x / k, s.y / k, s.z / k};
        vecNormalise(s);
    }
}

void prepareMesh() {
    normaliseToUnitBox(meshStore.vertexCount, meshStore.vertices);
    computeFaceNormals();
    computeVertexNormals();
}
