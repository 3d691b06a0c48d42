// The three procedural objects, built from the profile editor's curves.
//
//   source 3  generateRevolutions  each profile swept once around the axis
//   source 4  generateTubes        a ring of 20 points swept along each profile
//   source 5  generateMixed        tubes along profiles 0 and 1, revolution of profile 2
//
// Each generator reads curvePoints and axisPoints (so redrawPanel must have
// just run) and the three profiles' angles, replaces the whole meshStore, writes
// its end markers and prepares it (unit box, face normals, vertex normals,
// then texture coordinates of the given kind).
// All work happens in fixed working storage; nothing is allocated.
//
// Working storage: block p (400 vertices at 400p) holds 20 rings of 20 points,
// ring r at 400p + 20r, point m of a ring at 400p + 20r + m. For a surface of
// revolution ring r is the profile turned to the r-th sweep angle; for a tube
// ring r surrounds the r-th segment of the curve.
//
// The k-th sweep turn is by phi_k = 90 - 18k degrees (cos phi_k = sin theta_k,
// sin phi_k = cos theta_k, theta_k = k * 2pi/20): the first ring lies a quarter
// turn from the profile and the sweep runs through decreasing angles.
#pragma once
#include <cstdint>

#include "mesh/mesh_store.h"
#include "maths/rotation.h"

constexpr int ringSize = 20;
constexpr int ringCount = 20;
constexpr int profileBlockSize = ringSize * ringCount;   // 400
constexpr int generatedVertexCapacity = 3 * profileBlockSize;   // 1,200
constexpr int revolutionFaceCount = 2 * 19 * 19 + 2 * 19;       // 760 per profile
constexpr int generatedFaceCapacity = 3 * revolutionFaceCount;  // 2,280: the most any source makes

// Length of one profile's run of vertices, which the selection box reads.
// generateTubes and generateMixed set it (380); generateRevolutions leaves it.
extern int32_t profileVertexCount;

struct GeneratorStore {
    Float3 generatedVertices[generatedVertexCapacity];
    Face generatedFaces[generatedFaceCapacity];
    uint32_t generatedFaceCount;
};
extern GeneratorStore generatorStore;

// What a generator takes from the view: profile p's three angles
// (profileAngles[p], in angleUnit) and the texture mapping of the new mesh.
struct GeneratorInputs {
    const uint32_t (*profileAngles)[3];
    uint8_t texCoordKind;
};

void generateRevolutions(const GeneratorInputs& inputs);
void generateTubes(const GeneratorInputs& inputs);
void generateMixed(const GeneratorInputs& inputs);
// Object sources 0..5: the file, the two built-in objects, then the three
// generated objects.
constexpr int objectSourceCount = 6;
inline bool isProceduralSource(uint8_t source) { return source >= 3 && source <= 5; }

// The generator of object source 4 (tubes), 5 (mixed), or else 3 (revolutions).
void generateForSource(uint8_t objectSource, const GeneratorInputs& inputs);

// ---- building blocks, in the order the generators use them ----

// Rodrigues' right-handed turn by phi_k (k = 0..20) about the unit vector u,
// computed in double precision and stored in single; u = 0 gives cos(phi_k) * I.
Matrix3 sweepTurn(Float3 axis, int k);
// Profile p turned to the 20 sweep angles about the axis direction, into the
// block at base. The axis passes through the panel's origin.
void revolveProfile(int profile, int base);
// Rings of radius |axis point 254 - axis point 253| around the midpoint of
// each of profile p's 20 segments, into the block at base. The last segment of
// profile p runs to the next profile's first curve point, or to the origin.
void sweepTube(int profile, int base);
// Turns the block's 400 vertices about their bounding-box centre by a
// profile's three angles (angle 0 about the viewing axis, 1 vertical, 2 horizontal).
void orientBlock(const uint32_t profileAngles[3], int base);
// Appends to generatedFaces: a closed sweep of 19 x 20 quads (760 faces), or a
// tube of 18 - p ring pairs (40 faces each).
void appendRevolutionFaces(int base);
void appendTubeFaces(int profile, int base);
