// A mesh as the 3DS reader or the importer gives it, before it is fitted
// into the 16-bit mesh store.
//
// The counts and indices are 32-bit, so a file whose objects add up past
// 65,535 vertices or faces can still be held whole. fitSourceMesh then
// copies a mesh within the limits into `meshStore` unchanged, and makes one
// past them fit: its vertices are welded (equal positions joined) and, where
// that is not enough, it is simplified with meshoptimizer to at most 65,535
// faces and vertices, the border of open surfaces kept in place. A build
// without meshoptimizer (the Windows cross-build) refuses such a mesh.
//
// The storage is fixed and global like the mesh store's: `sourceVertexCapacity`
// vertices and `sourceFaceCapacity` faces where meshes can be simplified, the
// store's own limits elsewhere. A producer always records the full totals in
// the counts, also beyond the capacity (what does not fit is not stored), so
// a refusal can say how large the mesh was.
#pragma once
#include <cstdint>

#include "mesh/mesh_store.h"

struct SourceFace {
    uint32_t a, b, c;
};
static_assert(sizeof(SourceFace) == 12);

#if KALVORIA_HAVE_MESHOPTIMIZER
// 2^22 of each (48 MiB apiece): past the largest scanned meshes users open
// on a desktop, and well inside the importer's 1 GiB.
constexpr uint32_t sourceVertexCapacity = 1u << 22;
constexpr uint32_t sourceFaceCapacity = 1u << 22;
constexpr bool meshSimplifierAvailable = true;
#else
constexpr uint32_t sourceVertexCapacity = maxMeshVertices;
constexpr uint32_t sourceFaceCapacity = maxMeshFaces;
constexpr bool meshSimplifierAvailable = false;
#endif

struct SourceMesh {
    uint32_t vertexCount;   // totals as read, possibly beyond the capacities
    uint32_t faceCount;
    Float3 vertices[sourceVertexCapacity];
    SourceFace faces[sourceFaceCapacity];
};

extern SourceMesh sourceMesh;

inline bool sourceMeshStoredWhole() {
    return sourceMesh.vertexCount <= sourceVertexCapacity && sourceMesh.faceCount <= sourceFaceCapacity;
}

// How fitSourceMesh made the mesh fit.
enum class MeshFitKind : uint8_t {
    asRead,       // within the limits: copied unchanged
    welded,       // joining equal positions was enough; the faces are those read
    simplified,   // welded, then simplified
};

struct MeshFit {
    MeshFitKind kind;
    uint32_t vertices, faces;   // as read, before fitting
};

// How the fitting may go.
struct MeshFitRules {
    bool simplify;        // false: a mesh past the limits is refused (--no-simplify)
};
