// Object files into the mesh store: the 3DS reader, the ASC reader, the
// fitting of a mesh past the 16-bit limits, and the check that every mesh read
// from a file must pass before it is prepared.
//
// The readers take the file's bytes (the shell keeps them in memory for the
// whole run, so source 0 can be parsed again) and never read outside them.
// Each replaces vertexCount, faceCount, vertices and faces and writes both end
// markers. When a reader gives up (MeshFault other than none) it leaves an
// empty mesh (both counts 0), so checkMesh refuses it as well.
//
// readObjectFile is what start-up and the object-source key call: it picks
// the reader by the first word, reads, and checks. On any fault the caller
// shows objectFileErrorText and ends the program.
#pragma once
#include <cmath>
#include <cstdint>

#include "mesh/mesh_store.h"
#include "mesh/source_mesh.h"

enum class MeshFault : uint8_t {
    none,
    unreadable,        // a marker or list is missing, or the text ends early
    tooFewVertices,    // fewer than 2
    tooManyVertices,   // more than 65,535 in total
    noFaces,
    tooManyFaces,      // more than 65,535 in total
    indexOutOfRange,   // a face names a vertex at or beyond vertexCount
    notFinite,         // a position is infinite or not a number
    degenerateBox,     // all positions equal, or a box the unit-box scaling turns into NaN or infinity
    tooLarge,          // past what can be held for simplifying (sourceVertexCapacity, sourceFaceCapacity)
};

const char* describeMeshFault(MeshFault fault);

// A file is 3DS when its first two bytes are 0x4D 0x4D (the main chunk ID);
// everything else, including a file shorter than two bytes, is ASC.
bool objectDataIsAsc(const uint8_t* data, uint32_t size);

// The 3DS reader merges every object into `sourceMesh` (totals past the
// limits included); read3dsObject then fits it into the store without
// simplifying, so a file past the limits is refused there.
MeshFault read3dsSource(const uint8_t* data, uint32_t size);
MeshFault read3dsObject(const uint8_t* data, uint32_t size);
MeshFault readAscObject(const uint8_t* data, uint32_t size);

// `sourceMesh` into the store: unchanged within the limits (indices checked
// against the vertex count); past them welded and simplified when the rules
// and the build allow it, else refused as too many vertices or faces. `fit`
// tells how, and the counts as read. Leaves an empty store on refusal.
MeshFault fitSourceMesh(MeshFitRules rules, MeshFit& fit);

// Objects an ASC text holds, counted by the "Vertices" of their headers (the
// marker readAscObject starts from); only the first is read.
uint32_t countAscObjects(const uint8_t* data, uint32_t size);

// Every face index below vertexCount, then every position finite: the part of
// the check that the store's 16-bit mesh and the importer's 32-bit one share.
template <typename FaceT>
MeshFault checkIndicesAndPositions(const FaceT* faces, uint32_t faceCount, const Float3* vertices,
                                   uint32_t vertexCount) {
    for (uint32_t f = 0; f < faceCount; ++f) {
        const FaceT& face = faces[f];
        if (face.a >= vertexCount || face.b >= vertexCount || face.c >= vertexCount)
            return MeshFault::indexOutOfRange;
    }
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const Float3& v = vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return MeshFault::notFinite;
    }
    return MeshFault::none;
}

// The invariants the preparation and the frame pipeline rely on: 2..65,535
// vertices, 1..65,535 faces, every index below vertexCount, every position
// finite, and a bounding box that is not a single point and that the unit-box
// scaling maps to finite positions (it is tried on a copy).
MeshFault checkMesh();

// Reader chosen by objectDataIsAsc, then checkMesh.
MeshFault readObjectFile(const uint8_t* data, uint32_t size);

struct MeshBounds {
    Float3 min, max;
};

// Bounding box of vertices[0 .. vertexCount-1] as they stand (before the unit
// box when called straight after a reader). Needs vertexCount >= 1.
MeshBounds measureMeshBounds();
