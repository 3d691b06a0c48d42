// The one mesh of the program and its preparation.
//
// Every mesh producer (3DS and ASC readers, built-in objects, profile
// generators) overwrites the arrays of `meshStore` from element 0, sets the two
// 16-bit counts and writes the end markers; then the mesh is prepared:
// normaliseToUnitBox(vertexCount, vertices), computeFaceNormals(),
// computeVertexNormals(), and the texture coordinates are regenerated.
// The frame pipeline writes viewVertices/viewNormals every frame.
#pragma once
#include <cstdint>

#include "maths/vector.h"

struct Face {
    uint16_t a, b, c;
};

static_assert(sizeof(Face) == 6);

// Each array is a fixed area of 1,000,000 bytes.
constexpr uint32_t meshArrayBytes = 1000000;
constexpr uint32_t float3Capacity = meshArrayBytes / sizeof(Float3);   // 83,333
constexpr uint32_t faceCapacity = meshArrayBytes / sizeof(Face);       // 166,666
constexpr uint32_t texCoordCapacity = meshArrayBytes / sizeof(uint32_t); // 250,000
// The binding limits are the 16-bit counts; the +1 leaves room for the end marker.
constexpr uint32_t maxMeshVertices = 65535;
constexpr uint32_t maxMeshFaces = 65535;
static_assert(maxMeshVertices + 1 <= float3Capacity && maxMeshFaces + 1 <= faceCapacity);

// Written after the last vertex (x field) and over the first two indices after the last face.
constexpr uint32_t meshEndMarker = 0xFFFFFFFFu;

struct MeshStore {
    uint16_t vertexCount;
    uint16_t faceCount;
    Float3 vertices[float3Capacity];
    Face faces[faceCapacity];
    Float3 faceNormals[float3Capacity];
    Float3 vertexNormals[float3Capacity];
    Float3 viewVertices[float3Capacity];
    Float3 viewNormals[float3Capacity];
    uint32_t texCoords[texCoordCapacity];   // TexCoord: u low 16 bits, v high 16 bits
};

extern MeshStore meshStore;

// End markers after vertices[vertexCount] and faces[faceCount].
void writeVertexEndMarker();
void writeFaceEndMarker();

// Centres the points' bounding box on the origin and scales its largest
// half-extent to 1. Points that are all equal are only moved to the origin.
void normaliseToUnitBox(uint32_t count, Float3* points);
void computeFaceNormals();
// Normalised mean of the unit normals of the faces that use each vertex; the
// sums are accumulated in face order, one addition per face. O(V + F).
void computeVertexNormals();
// The three steps above, in order, over the current mesh.
void prepareMesh();
