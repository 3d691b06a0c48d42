// Large meshes for the import tests and the import benchmark: a sphere past
// the 16-bit limits, and binary PLY files of any mesh.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "mesh/source_mesh.h"
#include "mesh_test_support.h"

inline std::string plyHeader(const char* format, size_t vertices, size_t faces) {
    return std::string("ply\nformat ") + format + " 1.0\nelement vertex " + std::to_string(vertices) +
           "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(faces) +
           "\nproperty list uchar int vertex_indices\nend_header\n";
}

inline Bytes writeBinaryPly(const std::vector<Float3>& vertices, const std::vector<SourceFace>& faces) {
    const std::string header = plyHeader("binary_little_endian", vertices.size(), faces.size());
    Bytes b(header.begin(), header.end());
    for (Float3 v : vertices)
        for (float x : {v.x, v.y, v.z}) putF32(b, x);
    for (SourceFace f : faces) {
        b.push_back(3);
        for (uint32_t k : {f.a, f.b, f.c}) putU32(b, k);
    }
    return b;
}
// A sphere of 199,808 faces and 99,906 vertices.
struct LargeMesh {
    std::vector<Float3> vertices;
    std::vector<SourceFace> faces;
};
inline LargeMesh largeSphere() {
    const uint32_t rings = 224, segments = 448;
    LargeMesh m;
    m.vertices.push_back({0, 0, 1});
    for (uint32_t i = 1; i < rings; ++i)
        for (uint32_t j = 0; j < segments; ++j) {
            const double t = 3.14159265358979323846 * i / rings, p = 2 * 3.14159265358979323846 * j / segments;
            m.vertices.push_back({float(std::sin(t) * std::cos(p)), float(std::sin(t) * std::sin(p)), float(std::cos(t))});
        }
    m.vertices.push_back({0, 0, -1});
    const uint32_t last = uint32_t(m.vertices.size() - 1);
    auto at = [&](uint32_t ring, uint32_t j) { return 1 + ring * segments + j % segments; };
    for (uint32_t j = 0; j < segments; ++j) m.faces.push_back({0, at(0, j), at(0, j + 1)});
    for (uint32_t i = 0; i + 2 < rings; ++i)
        for (uint32_t j = 0; j < segments; ++j) {
            m.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    for (uint32_t j = 0; j < segments; ++j) m.faces.push_back({last, at(rings - 2, j + 1), at(rings - 2, j)});
    return m;
}

