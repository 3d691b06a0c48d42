// Mesh files in the formats assimp reads (OBJ, STL, PLY, glTF, OFF, Collada,
// FBX and many more), for every file that neither the 3DS nor the ASC reader
// claims. Built only where the library is found (KALVORIA_HAVE_ASSIMP).
//
// importSceneMessage is what the import's child process runs: the library
// reads the file's bytes from memory (no other file is opened: a glTF's
// external buffer or an OBJ's material library is simply not there), with
// polygons triangulated, points and lines removed and equal vertices joined
// within each mesh; then mergeSceneMeshes walks the node tree and merges the
// triangles of every mesh each node names, in the node's transform, so the
// model appears as authored. The result, or the reason it failed, goes to
// the sink as one transfer message (mesh/mesh_transfer.h).
#pragma once
#include <cstdint>
#include <vector>

#include "mesh/mesh_transfer.h"

struct aiScene;

struct MergedScene {
    std::vector<Float3> vertices;
    std::vector<SourceFace> faces;
    // Totals counted, also past the capacities (then the arrays stop growing).
    uint64_t vertexTotal, faceTotal;
};

// Merges the triangles of every node's meshes; vertices no triangle uses are
// left out. Anything the scene gets wrong (a mesh index past the meshes, a
// face index past its mesh's vertices, a null array, a node tree deeper than
// `maxSceneDepth` or larger than `maxSceneNodes`) is passed over or refused,
// never followed. Returns none, noFaces (no triangle anywhere), tooLarge or
// unreadable.
constexpr uint32_t maxSceneDepth = 256;
constexpr uint32_t maxSceneNodes = 1u << 20;
MeshFault mergeSceneMeshes(const aiScene* scene, MergedScene& merged);

// Imports `size` bytes (`extension`, such as "obj", helps the library choose
// its reader; it may be empty) and writes the transfer message.
void importSceneMessage(const uint8_t* data, uint32_t size, const char* extension, TransferSink& sink);

// "assimp 5.2.5".
const char* importLibraryName();

// The library's readers (ImportFormat: a short name and "*.obj;*.stl" style
// patterns), the extensions our own readers claim (3ds, asc) left out.
uint32_t listImportFormats(const ImportFormat** formats);
