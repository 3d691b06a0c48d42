// The two meshes built into the program: the heart object (object source 1)
// and the tetrahedron (object source 2).
//
// The tables are constant and laid out as stored: each ends with the 32-bit
// word 0xFFFFFFFF, the same end marker the mesh store writes after its last
// vertex and its last face. The heart's coordinates are small integers in a
// frame where x runs 50..380, y 100..350 (y down the picture) and
// z -125..150; the tetrahedron's are floats around the origin.
//
// loadHeartObject / loadTetrahedron replace the mesh store's vertices, faces
// and counts; the caller prepares the mesh afterwards (prepareMesh) and
// regenerates the texture coordinates. Texture synthesis reads the heart
// tables directly for its wire-frame drawing (convertHeartVertices, heartFaces).
#pragma once
#include <cstdint>

#include "mesh/mesh_store.h"

constexpr uint32_t heartVertexCount = 76;
constexpr uint32_t heartFaceCount = 108;
constexpr uint32_t tetraVertexCount = 4;
constexpr uint32_t tetraFaceCount = 4;

// x, y, z of each vertex one after another, then the two halves of the end
// word (0xFFFF, 0xFFFF).
extern const int16_t heartVertices[heartVertexCount * 3 + 2];
// The faces, then one record whose first two indices hold the end word.
extern const Face heartFaces[heartFaceCount + 1];
// The vertices, then one record whose x field holds the end word.
extern const Float3 tetraVertices[tetraVertexCount + 1];
extern const Face tetraFaces[tetraFaceCount + 1];

// Walks heartVertices up to its end word, converting every coordinate exactly
// to float into out[0..]; returns the number of vertices (76). `out` needs
// room for heartVertexCount elements.
uint32_t convertHeartVertices(Float3* out);

void loadHeartObject();
void loadTetrahedron();
