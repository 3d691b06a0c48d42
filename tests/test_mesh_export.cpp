#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

#include <unistd.h>

#include "mesh/builtin_objects.h"
#include "mesh/object_export.h"
#include "mesh/object_reader.h"
#include "mesh_test_support.h"

namespace {

void setViewMesh(std::initializer_list<Float3> vertices, std::initializer_list<Face> faces) {
    meshStore.vertexCount = 0;
    for (Float3 v : vertices) meshStore.viewVertices[meshStore.vertexCount++] = v;
    meshStore.faceCount = 0;
    for (Face f : faces) meshStore.faces[meshStore.faceCount++] = f;
}

std::string exportAscText() {
    ByteSink sink = makeSink(exportBuffer, exportBufferBytes);
    EXPECT_TRUE(exportAsc(sink));
    return std::string(reinterpret_cast<const char*>(sink.data), sink.length);
}

Bytes export3dsBytes() {
    ByteSink sink = makeSink(exportBuffer, exportBufferBytes);
    EXPECT_TRUE(export3ds(sink));
    return Bytes(sink.data, sink.data + sink.length);
}

std::string coordinate(float v) {
    char text[ascCoordinateMaxChars];
    return std::string(text, formatAscCoordinate(v, text));
}

}  // namespace

TEST(ExportAsc, WorkedExample) {
    setViewMesh({{683.5f, 384.0f, 1000.0f}, {1017.0f, 384.0f, 1000.0f}, {-2.25f, 0.1f, 1334.0f}}, {{0, 1, 2}});
    EXPECT_EQ(exportAscText(),
              "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n"
              "Named Object: \"Object01\"\r\n"
              "Tri-mesh, Vertices:  3 Faces:  1 \r\n"
              "Vertex list: \r\n"
              "Vertex  0:  X:  683.5 Y:  384.0 Z:  1000.0\r\n"
              "Vertex  1:  X:  1017.0 Y:  384.0 Z:  1000.0\r\n"
              "Vertex  2:  X: -2.25 Y:  0.100000 Z:  1334.0\r\n"
              "Face list: \r\n"
              "Face 0:    A: 0  B:  1 C: 2  AB:1 BC:1 CA:1  \r\n"
              "Material:\"r0g0b255a255\"\r\n");
}

TEST(ExportAsc, CoordinateDigitsAreThoseOfTheBinaryValue) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.1f, "0.100000"},  // 0.100000001490116...
        {1.0f / 3.0f, "0.333333"},
        {683.5f, "683.5"},
        {17.0f, "17.0"},
        {0.0f, "0.0"},
        {-0.0f, "0.0"},  // the sign goes in front of the number, not in it
        {0.7f, "0.699999"},  // 0.699999988079071...
        {1.0f + FLT_EPSILON, "1.000000"},
        {0.015625f, "0.015625"},
        {0.0078125f, "0.007812"},  // truncated, not rounded
        {FLT_TRUE_MIN, "0.000000"},
        {16777217.0f, "16777216.0"},
        {18446744073709551616.0f, "18446744073709551616.0"},  // 2^64: the first value past 64 bits
        {FLT_MAX, "340282346638528859811704183484516925440.0"},
        {INFINITY, "0.0"},
        {NAN, "0.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(coordinate(c.value), c.text) << c.text;
    EXPECT_EQ(coordinate(-FLT_MAX).size(), ascCoordinateMaxChars);
}

TEST(ExportAsc, SignTakesTheLabelsSecondBlank) {
    setViewMesh({{-0.0f, 1.0f, -3.5f}, {2, 2, 2}}, {{0, 1, 0}});
    std::string text = exportAscText();
    EXPECT_NE(text.find("Vertex  0:  X: -0.0 Y:  1.0 Z: -3.5\r\n"), std::string::npos) << text;
}

TEST(Export3ds, WorkedExample) {
    setViewMesh({{683.5f, 384.0f, 1000.0f}, {1017.0f, 384.0f, 1000.0f}, {-2.25f, 0.1f, 1334.0f}}, {{0, 1, 2}});
    Bytes expected;
    putU16(expected, 0x4D4D);
    putU32(expected, 85);
    putU16(expected, 0x3D3D);
    putU32(expected, 79);
    putU16(expected, 0x4000);
    putU32(expected, 73);
    expected.push_back(0);
    putU16(expected, 0x4100);
    putU32(expected, 66);
    putU16(expected, 0x4110);
    putU32(expected, 44);
    putU16(expected, 3);
    for (float f : {683.5f, 384.0f, 1000.0f, 1017.0f, 384.0f, 1000.0f, -2.25f, 0.1f, 1334.0f}) putF32(expected, f);
    putU16(expected, 0x4120);
    putU32(expected, 16);
    putU16(expected, 1);
    for (uint16_t v : {0, 1, 2, 0}) putU16(expected, v);
    ASSERT_EQ(expected.size(), 85u);
    EXPECT_EQ(export3dsBytes(), expected);
}

TEST(Export, SinkNeverWritesBeyondItsCapacity) {
    setViewMesh({{683.5f, 384.0f, 1000.0f}, {1017.0f, 384.0f, 1000.0f}, {-2.25f, 0.1f, 1334.0f}}, {{0, 1, 2}});
    for (uint32_t capacity : {0u, 1u, 50u, 84u}) {
        std::vector<uint8_t> buffer(capacity + 16, 0xA5);
        for (bool (*exporter)(ByteSink&) : {exportAsc, export3ds}) {
            ByteSink sink = makeSink(buffer.data(), capacity);
            EXPECT_FALSE(exporter(sink));
            EXPECT_TRUE(sink.overflowed);
            EXPECT_EQ(sink.length, capacity);
            for (uint32_t i = capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xA5) << capacity;
        }
    }
}

// The largest mesh with the longest coordinates still fits the export buffer.
TEST(Export, LargestMeshIsComplete) {
    meshStore.vertexCount = 65535;
    meshStore.faceCount = 65535;
    for (uint32_t i = 0; i < 65535; ++i) {
        meshStore.viewVertices[i] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        meshStore.faces[i] = {65534, 65534, 65534};
    }
    ByteSink sink = makeSink(exportBuffer, exportBufferBytes);
    EXPECT_TRUE(exportAsc(sink));
    EXPECT_LE(sink.length, ascExportMaxBytes(65535, 65535));
    EXPECT_GT(sink.length, 7u * 2 * 1024 * 1024);  // seven times a 2 MiB buffer
    sink = makeSink(exportBuffer, exportBufferBytes);
    EXPECT_TRUE(export3ds(sink));
    EXPECT_EQ(sink.length, threeDsExportBytes(65535, 65535));
}

// 65,535 vertices and faces, exported and compared with the format line by line.
TEST(Export, LargeMeshMatchesTheFormatLineByLine) {
    meshStore.vertexCount = 65535;
    meshStore.faceCount = 65535;
    for (uint32_t i = 0; i < 65535; ++i) {
        float s = static_cast<float>(i);
        meshStore.viewVertices[i] = {s * 0.25f, -s, 1000.0f + s / 8.0f};
        meshStore.faces[i] = {static_cast<uint16_t>(i), static_cast<uint16_t>((i + 1) % 65535),
                              static_cast<uint16_t>(65534 - i)};
    }
    std::string text = exportAscText();
    size_t at = 0;
    auto line = [&]() {
        size_t end = text.find("\r\n", at);
        std::string l = end == std::string::npos ? std::string() : text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 2;
        return l;
    };
    line();
    line();
    ASSERT_EQ(line(), "Tri-mesh, Vertices:  65535 Faces:  65535 ");
    ASSERT_EQ(line(), "Vertex list: ");
    for (uint32_t i = 0; i < 65535; ++i) {
        Float3 v = meshStore.viewVertices[i];
        std::string y = "-" + coordinate(v.y);  // -0.0 for vertex 0 too
        ASSERT_EQ(line(), "Vertex  " + std::to_string(i) + ":  X:  " + coordinate(v.x) + " Y: " + y + " Z:  " +
                              coordinate(v.z));
    }
    ASSERT_EQ(line(), "Face list: ");
    for (uint32_t f = 0; f < 65535; ++f) {
        Face face = meshStore.faces[f];
        ASSERT_EQ(line(), "Face " + std::to_string(f) + ":    A: " + std::to_string(face.a) + "  B:  " +
                              std::to_string(face.b) + " C: " + std::to_string(face.c) + "  AB:1 BC:1 CA:1  ");
        ASSERT_EQ(line(), "Material:\"r0g0b255a255\"");
    }
    EXPECT_EQ(at, text.size());
    EXPECT_EQ(coordinate(65534.0f / 8.0f + 1000.0f), "9191.75");
}

// ---- round trips ----

namespace {

struct Source {
    std::string name;
    std::function<bool()> load;
};

std::vector<Source> allSources() {
    std::vector<Source> sources = {
        {"heart", [] { loadHeartObject(); return true; }},
        {"tetrahedron", [] { loadTetrahedron(); return true; }},
    };
    for (const char* folder : {"3ds", "asc"}) {
        for (const auto& path : testFiles(folder)) {
            sources.push_back({path.filename().string(), [path] {
                                   Bytes file = readTestFile(path);
                                   return readObjectFile(file.data(), static_cast<uint32_t>(file.size())) ==
                                          MeshFault::none;
                               }});
        }
    }
    return sources;
}

// The on-screen pose of a frame: turned a little, scaled and moved to pixels
// with the depth offset, as the pipeline leaves viewVertices.
void poseForExport() {
    prepareMesh();
    for (uint32_t i = 0; i < meshStore.vertexCount; ++i) {
        Float3 v = meshStore.vertices[i];
        meshStore.viewVertices[i] = {683.0f + 334.0f * (0.8f * v.x - 0.6f * v.z), 384.0f - 334.0f * v.y,
                                     1000.0f + 334.0f * (0.6f * v.x + 0.8f * v.z)};
    }
}

struct Snapshot {
    std::vector<Float3> vertices;
    std::vector<Face> faces;
};

Snapshot exportedMesh() {
    return {{meshStore.viewVertices, meshStore.viewVertices + meshStore.vertexCount},
            {meshStore.faces, meshStore.faces + meshStore.faceCount}};
}

void expectSameFaces(const Snapshot& s, const std::string& what) {
    ASSERT_EQ(meshStore.faceCount, s.faces.size()) << what;
    for (uint32_t f = 0; f < s.faces.size(); ++f) {
        Face a = s.faces[f], b = meshStore.faces[f];
        ASSERT_TRUE(a.a == b.a && a.b == b.b && a.c == b.c) << what << " face " << f;
    }
}

}  // namespace

TEST(Export, RoundTripsGiveTheSameMesh) {
    for (const Source& source : allSources()) {
        if (source.name == "assimp-invalid-empty.3ds") continue;
        ASSERT_TRUE(source.load()) << source.name;
        poseForExport();
        Snapshot before = exportedMesh();

        Bytes file = export3dsBytes();
        EXPECT_EQ(file, export3dsBytes()) << source.name << ": exporting twice";
        ASSERT_EQ(readExactCopy(file), MeshFault::none) << source.name;
        ASSERT_EQ(meshStore.vertexCount, before.vertices.size()) << source.name;
        EXPECT_EQ(std::memcmp(meshStore.vertices, before.vertices.data(), before.vertices.size() * sizeof(Float3)), 0)
            << source.name << ": 3DS vertices differ";
        expectSameFaces(before, source.name + " (3DS)");

        std::string text = exportAscText();
        EXPECT_EQ(text, exportAscText()) << source.name << ": exporting twice";
        ASSERT_EQ(readExactCopy(text), MeshFault::none) << source.name;
        ASSERT_EQ(meshStore.vertexCount, before.vertices.size()) << source.name;
        for (uint32_t i = 0; i < before.vertices.size(); ++i) {
            const float* want = &before.vertices[i].x;
            const float* got = &meshStore.vertices[i].x;
            for (int k = 0; k < 3; ++k) {
                // Six truncated decimals, then a few roundings while reading them back.
                double tolerance = 1e-6 + 8.0 * std::ldexp(1.0, std::ilogb(std::fabs(want[k]) + 1.0f) - 23);
                ASSERT_NEAR(got[k], want[k], tolerance) << source.name << " vertex " << i << " axis " << k;
            }
        }
        expectSameFaces(before, source.name + " (ASC)");
    }
}

// An independent reader agrees on what the 3DS export holds. Its default
// processing joins equal vertices, so the meshes used have none.
TEST(Export, AssimpReadsTheSameCounts) {
    if (std::system("command -v assimp >/dev/null 2>&1") != 0) GTEST_SKIP() << "assimp (assimp-utils) not installed";
    auto path = std::filesystem::temp_directory_path() / ("kalvoria-export-" + std::to_string(getpid()) + ".3ds");
    for (void (*load)() : {loadHeartObject, loadTetrahedron}) {
        load();
        poseForExport();
        Bytes file = export3dsBytes();
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        }
        std::string command = "assimp info '" + path.string() + "' 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        long vertices = -1, faces = -1;
        char line[512];
        while (std::fgets(line, sizeof line, pipe)) {
            std::sscanf(line, "Vertices: %ld", &vertices);
            std::sscanf(line, "Faces: %ld", &faces);
        }
        pclose(pipe);
        EXPECT_EQ(vertices, meshStore.vertexCount);
        EXPECT_EQ(faces, meshStore.faceCount);
    }
    std::filesystem::remove(path);
}
