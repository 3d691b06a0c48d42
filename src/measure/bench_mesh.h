// Meshes for the benchmarks (bench/, and the torus timing beside this
// header): a torus of any size, written into meshStore the way every mesh
// producer writes it (vertices, faces, counts, end markers), and left for the
// caller to prepare (prepareMesh, generateTexCoords).
//
// The torus lies in the x-y plane (tube radius 0.4 of the ring radius), so
// after the unit box it spans -1..1 in x and y and about -0.29..0.29 in z;
// turning about the vertical axis it keeps its full height on screen. Its
// faces come as quads split into two triangles: 2 * rings * sides faces and
// rings * sides vertices. Extra faces repeat the first ones, to reach a face
// count that is not even.
#pragma once
#include <cmath>
#include <cstdint>

#include "mesh/mesh_store.h"

inline void loadBenchTorus(uint32_t rings, uint32_t sides, uint32_t extraFaces = 0) {
    const double twoPi = 6.283185307179586;
    const double tube = 0.4;
    MeshStore& m = meshStore;
    uint32_t v = 0;
    for (uint32_t r = 0; r < rings; ++r) {
        const double a = twoPi * r / rings;
        for (uint32_t s = 0; s < sides; ++s) {
            const double b = twoPi * s / sides;
            const double radius = 1.0 + tube * std::cos(b);
            m.vertices[v++] = {static_cast<float>(radius * std::cos(a)), static_cast<float>(radius * std::sin(a)),
                               static_cast<float>(tube * std::sin(b))};
        }
    }
    uint32_t f = 0;
    auto index = [&](uint32_t r, uint32_t s) { return static_cast<uint16_t>((r % rings) * sides + s % sides); };
    for (uint32_t r = 0; r < rings; ++r) {
        for (uint32_t s = 0; s < sides; ++s) {
            m.faces[f++] = {index(r, s), index(r + 1, s), index(r + 1, s + 1)};
            m.faces[f++] = {index(r, s), index(r + 1, s + 1), index(r, s + 1)};
        }
    }
    for (uint32_t e = 0; e < extraFaces; ++e) m.faces[f + e] = m.faces[e];
    m.vertexCount = static_cast<uint16_t>(v);
    m.faceCount = static_cast<uint16_t>(f + extraFaces);
    writeVertexEndMarker();
    writeFaceEndMarker();
}

// The sizes the comparisons use: 2,000 faces, 65,000 faces, and the largest
// face count a mesh can have (65,535 = 2 * 217 * 151 + 1).
inline void loadBenchTorus2000() { loadBenchTorus(40, 25); }
inline void loadBenchTorus65000() { loadBenchTorus(250, 130); }
inline void loadBenchTorus65535() { loadBenchTorus(217, 151, 1); }
