// The source mesh into the 16-bit mesh store: copied where it fits, welded and
// simplified with meshoptimizer where it does not.
#include <cmath>
#include <memory>
#include <new>

#include "mesh/object_reader.h"
#include "mesh/source_mesh.h"

#if KALVORIA_HAVE_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

SourceMesh sourceMesh;

namespace {

bool withinStoreLimits(uint32_t vertices, uint32_t faces) {
    return vertices <= maxMeshVertices && faces <= maxMeshFaces;
}

// The store's counts and end markers: an empty mesh on every refusal.
void setStoreCounts(uint32_t vertices, uint32_t faces) {
    meshStore.vertexCount = static_cast<uint16_t>(vertices);
    meshStore.faceCount = static_cast<uint16_t>(faces);
    writeVertexEndMarker();
    writeFaceEndMarker();
}

MeshFault refuse(MeshFault fault) {
    setStoreCounts(0, 0);
    return fault;
}

// What the store's check would refuse, asked of the 32-bit mesh before any
// index is narrowed or handed to the simplifier.
MeshFault checkSourceIndicesAndPositions() {
    const SourceMesh& s = sourceMesh;
    return checkIndicesAndPositions(s.faces, s.faceCount, s.vertices, s.vertexCount);
}

MeshFault copySourceAsRead() {
    const SourceMesh& s = sourceMesh;
    for (uint32_t f = 0; f < s.faceCount; ++f) {
        SourceFace face = s.faces[f];
        if (face.a >= s.vertexCount || face.b >= s.vertexCount || face.c >= s.vertexCount)
            return refuse(MeshFault::indexOutOfRange);
        meshStore.faces[f] = {static_cast<uint16_t>(face.a), static_cast<uint16_t>(face.b),
                              static_cast<uint16_t>(face.c)};
    }
    for (uint32_t i = 0; i < s.vertexCount; ++i) meshStore.vertices[i] = s.vertices[i];
    setStoreCounts(s.vertexCount, s.faceCount);
    return MeshFault::none;
}

MeshFault tooManyFault(uint32_t vertices) {
    return vertices > maxMeshVertices ? MeshFault::tooManyVertices : MeshFault::tooManyFaces;
}

#if KALVORIA_HAVE_MESHOPTIMIZER

// The buffers of one fitting, from the heap: they are needed for a moment
// after a large file is read, never while frames are drawn.
struct FitBuffers {
    std::unique_ptr<uint32_t[]> remap;        // source vertex -> welded vertex, then welded -> stored
    std::unique_ptr<Float3[]> welded;         // one vertex per distinct position
    std::unique_ptr<uint32_t[]> simplified;   // indices of the simplified faces
};

template <typename T>
std::unique_ptr<T[]> grab(size_t n) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[n ? n : 1]);
}

// Moves faces (index triples over `welded`) into the store, the vertices in
// the order the faces first use them, unused ones dropped. False when more
// than 65,535 vertices are used; the store is then untouched.
bool storeCompacted(const uint32_t* indices, size_t indexCount, const Float3* welded, size_t weldedCount,
                    uint32_t* remap) {
    const size_t used = meshopt_optimizeVertexFetchRemap(remap, indices, indexCount, weldedCount);
    if (used > maxMeshVertices) return false;
    for (size_t i = 0; i < weldedCount; ++i)
        if (remap[i] != ~0u) meshStore.vertices[remap[i]] = welded[i];
    for (size_t f = 0; f < indexCount / 3; ++f)
        meshStore.faces[f] = {static_cast<uint16_t>(remap[indices[3 * f]]),
                              static_cast<uint16_t>(remap[indices[3 * f + 1]]),
                              static_cast<uint16_t>(remap[indices[3 * f + 2]])};
    setStoreCounts(static_cast<uint32_t>(used), static_cast<uint32_t>(indexCount / 3));
    return true;
}

// One simplification towards `targetIndices`; the index count reached.
size_t simplifyOnce(FitBuffers& b, const uint32_t* indices, size_t indexCount, size_t weldedCount,
                    size_t targetIndices, int pass) {
    // An error bound of the whole extent: only the face count stops the collapse.
    constexpr float anyError = 1.0f;
    const float* positions = &b.welded[0].x;
    switch (pass) {
        case 0:
            return meshopt_simplify(b.simplified.get(), indices, indexCount, positions, weldedCount, sizeof(Float3),
                                    targetIndices, anyError, meshopt_SimplifyLockBorder, nullptr);
        case 1:
            return meshopt_simplify(b.simplified.get(), indices, indexCount, positions, weldedCount, sizeof(Float3),
                                    targetIndices, anyError, 0, nullptr);
        default:
            return meshopt_simplifySloppy(b.simplified.get(), indices, indexCount, positions, weldedCount,
                                          sizeof(Float3), targetIndices, anyError, nullptr);
    }
}

MeshFault weldAndSimplify(MeshFit& fit) {
    SourceMesh& s = sourceMesh;
    const size_t indexCount = size_t(s.faceCount) * 3;
    uint32_t* indices = &s.faces[0].a;   // SourceFace is three packed indices
    FitBuffers b{grab<uint32_t>(s.vertexCount), grab<Float3>(s.vertexCount), grab<uint32_t>(indexCount)};
    if (!b.remap || !b.welded || !b.simplified) return refuse(MeshFault::tooLarge);

    // Welding: one vertex per distinct position among those the faces use.
    const size_t weldedCount =
        meshopt_generateVertexRemap(b.remap.get(), indices, indexCount, s.vertices, s.vertexCount, sizeof(Float3));
    meshopt_remapVertexBuffer(b.welded.get(), s.vertices, s.vertexCount, sizeof(Float3), b.remap.get());
    meshopt_remapIndexBuffer(indices, indices, indexCount, b.remap.get());
    // The source now holds the welded faces; its vertex count follows, so a
    // second fitting of the same source sees a consistent mesh.
    for (size_t i = 0; i < weldedCount; ++i) s.vertices[i] = b.welded[i];
    s.vertexCount = static_cast<uint32_t>(weldedCount);

    if (s.faceCount <= maxMeshFaces && storeCompacted(indices, indexCount, b.welded.get(), weldedCount, b.remap.get())) {
        fit.kind = MeshFitKind::welded;
        return MeshFault::none;
    }

    // Keeping the border first; an open surface whose border alone is past the
    // limits is simplified without that constraint, and as a last resort by
    // the cell-clustering simplifier, which always reaches its target.
    for (int pass = 0; pass < 3; ++pass) {
        size_t target = size_t(maxMeshFaces) * 3;
        for (int attempt = 0; attempt < 8; ++attempt) {
            const size_t reached = simplifyOnce(b, indices, indexCount, weldedCount, target, pass);
            if (reached / 3 > maxMeshFaces || reached == 0) break;
            if (storeCompacted(b.simplified.get(), reached, b.welded.get(), weldedCount, b.remap.get())) {
                fit.kind = MeshFitKind::simplified;
                return MeshFault::none;
            }
            // Fewer faces than the limit still use too many vertices: aim lower
            // by the excess, a little more each time.
            const size_t used = meshopt_optimizeVertexFetchRemap(b.remap.get(), b.simplified.get(), reached, weldedCount);
            target = size_t(double(reached) * double(maxMeshVertices) / double(used) * (0.98 - 0.05 * attempt)) / 3 * 3;
            if (target < 3) break;
        }
    }
    return refuse(tooManyFault(s.vertexCount));
}

#endif

}  // namespace

MeshFault fitSourceMesh(MeshFitRules rules, MeshFit& fit) {
    const SourceMesh& s = sourceMesh;
    fit = {MeshFitKind::asRead, s.vertexCount, s.faceCount};
    if (withinStoreLimits(s.vertexCount, s.faceCount)) return copySourceAsRead();
    if (!rules.simplify || !meshSimplifierAvailable) return refuse(tooManyFault(s.vertexCount));
    if (!sourceMeshStoredWhole()) return refuse(MeshFault::tooLarge);
    if (MeshFault fault = checkSourceIndicesAndPositions(); fault != MeshFault::none) return refuse(fault);
#if KALVORIA_HAVE_MESHOPTIMIZER
    return weldAndSimplify(fit);
#else
    return refuse(tooManyFault(s.vertexCount));
#endif
}
