// Helpers shared by the mesh-file suites: test data on disk, exactly-sized
// copies (so AddressSanitizer sees any read past the end), and a builder for
// small 3DS files.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mesh/object_reader.h"

using Bytes = std::vector<uint8_t>;

inline Bytes readTestFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::filesystem::path> testFiles(const char* folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KALVORIA_TESTDATA_DIR) / folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Reads the first `length` bytes from a heap block of exactly that size.
inline MeshFault readExactCopy(const uint8_t* data, size_t length) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[length]);
    if (length) std::memcpy(copy.get(), data, length);
    return readObjectFile(copy.get(), static_cast<uint32_t>(length));
}

inline MeshFault readExactCopy(const Bytes& b) { return readExactCopy(b.data(), b.size()); }
inline MeshFault readExactCopy(const std::string& s) {
    return readExactCopy(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// ---- 3DS building blocks ----
inline void putU16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void putU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void putF32(Bytes& b, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    putU32(b, bits);
}

// A chunk whose length field counts its header and contents.
inline Bytes chunk(uint16_t id, const Bytes& contents) {
    Bytes b;
    putU16(b, id);
    putU32(b, static_cast<uint32_t>(contents.size() + 6));
    b.insert(b.end(), contents.begin(), contents.end());
    return b;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

inline Bytes vertexList(const std::vector<Float3>& v) {
    Bytes b;
    putU16(b, static_cast<uint32_t>(v.size()));
    for (Float3 p : v) {
        putF32(b, p.x);
        putF32(b, p.y);
        putF32(b, p.z);
    }
    return chunk(0x4110, b);
}

inline Bytes faceList(const std::vector<Face>& f, const Bytes& children = {}, uint16_t flags = 0) {
    Bytes b;
    putU16(b, static_cast<uint32_t>(f.size()));
    for (Face face : f) {
        putU16(b, face.a);
        putU16(b, face.b);
        putU16(b, face.c);
        putU16(b, flags);
    }
    b.insert(b.end(), children.begin(), children.end());
    return chunk(0x4120, b);
}

inline Bytes namedObject(const char* name, const Bytes& children) {
    Bytes b(name, name + std::strlen(name) + 1);
    b.insert(b.end(), children.begin(), children.end());
    return chunk(0x4000, b);
}

inline Bytes meshObject(const char* name, const std::vector<Float3>& v, const std::vector<Face>& f) {
    return namedObject(name, chunk(0x4100, cat({vertexList(v), faceList(f)})));
}

inline Bytes file3ds(const Bytes& editorChildren, const Bytes& afterEditor = {}) {
    return chunk(0x4D4D, cat({chunk(0x0002, {3, 0, 0, 0}), chunk(0x3D3D, editorChildren), afterEditor}));
}

// The smallest ASC text: one object of three vertices and one face (0, 1, 2).
inline const std::string workedAscText =
    "Tri-mesh, Vertices: 3     Faces: 1\r\n"
    "Vertex list:\r\n"
    "Vertex 0:  X:0.0  Y:0.0  Z:0.0\r\n"
    "Vertex 1:  X:1.0  Y:0.0  Z:0.0\r\n"
    "Vertex 2:  X:0.0  Y:1.0  Z:0.0\r\n"
    "Face list:\r\n"
    "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n";
