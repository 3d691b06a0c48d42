#include <cmath>

#include "mesh/object_reader.h"

const char* describeMeshFault(MeshFault fault) {
    switch (fault) {
        case MeshFault::none: return "usable";
        case MeshFault::unreadable: return "missing or damaged data";
        case MeshFault::tooFewVertices: return "fewer than 2 vertices";
        case MeshFault::tooManyVertices: return "more than 65535 vertices";
        case MeshFault::noFaces: return "no faces";
        case MeshFault::tooManyFaces: return "more than 65535 faces";
        case MeshFault::indexOutOfRange: return "a face index not below the vertex count";
        case MeshFault::notFinite: return "a position that is not finite";
        case MeshFault::degenerateBox: return "a bounding box that cannot be scaled into the unit box";
        case MeshFault::tooLarge: return "too large to simplify here";
    }
    return "unknown";
}

bool objectDataIsAsc(const uint8_t* data, uint32_t size) {
    return !(size >= 2 && data[0] == 0x4D && data[1] == 0x4D);
}

MeshFault checkMesh() {
    const MeshStore& m = meshStore;
    // The counts are 16-bit, so "too many" is caught by the readers before they store.
    if (m.vertexCount < 2) return MeshFault::tooFewVertices;
    if (m.faceCount < 1) return MeshFault::noFaces;
    if (MeshFault fault = checkIndicesAndPositions(m.faces, m.faceCount, m.vertices, m.vertexCount);
        fault != MeshFault::none)
        return fault;
    MeshBounds b = measureMeshBounds();
    if (b.min.x == b.max.x && b.min.y == b.max.y && b.min.z == b.max.z) return MeshFault::degenerateBox;
    // A box of a few ulps, or one whose centre overflows, is not a single point
    // but still divides by zero or overflows; the preparation itself tells.
    static Float3 trial[maxMeshVertices];
    for (uint32_t i = 0; i < m.vertexCount; ++i) trial[i] = m.vertices[i];
    normaliseToUnitBox(m.vertexCount, trial);
    for (uint32_t i = 0; i < m.vertexCount; ++i) {
        Float3 v = trial[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return MeshFault::degenerateBox;
    }
    return MeshFault::none;
}

MeshFault readObjectFile(const uint8_t* data, uint32_t size) {
    MeshFault fault = objectDataIsAsc(data, size) ? readAscObject(data, size) : read3dsObject(data, size);
    return fault != MeshFault::none ? fault : checkMesh();
}

MeshBounds measureMeshBounds() {
    MeshBounds b{meshStore.vertices[0], meshStore.vertices[0]};
    for (uint32_t i = 1; i < meshStore.vertexCount; ++i) {
        Float3 v = meshStore.vertices[i];
        if (v.x < b.min.x) b.min.x = v.x;
        if (v.y < b.min.y) b.min.y = v.y;
        if (v.z < b.min.z) b.min.z = v.z;
        if (v.x > b.max.x) b.max.x = v.x;
        if (v.y > b.max.y) b.max.y = v.y;
        if (v.z > b.max.z) b.max.z = v.z;
    }
    return b;
}
