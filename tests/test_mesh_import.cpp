// Files in the formats of the importer, written by the tests themselves, and
// meshes past the 16-bit limits. Each fixture is read as the program reads it
// (the import in its child process), must give the counts and bounds of the
// mesh it was written from, and must draw in render mode 1 exactly the pixels
// of the same mesh written as a 3DS file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../fuzz/import_exercise.h"
#include "../fuzz/object_exercise.h"
#include "mesh/object_export.h"
#include "import_fixtures.h"
#include "mesh_test_support.h"
#include "shell/load_object.h"

#if KALVORIA_HAVE_ASSIMP

namespace {

// The source from which the writers below make their files and boundsOf takes the expected bounds.
// Faces hold zero-based 16-bit indices into vertices. The writers don't check them, so a mesh
// built here must keep them in range.
struct TestMesh {
    std::vector<Float3> vertices;
    std::vector<Face> faces;
};

// Eight corners at -1 and 1, two triangles to a side, wound counter-clockwise seen from outside.
// Face {0, 2, 1} on the side z = -1, for example, has the normal (0, 0, -1). Keep that order when
// changing a face, as faceNormal derives the STL normals from it.
TestMesh cube() {
    return {{{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
            {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
             {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}}};
}

// Positions on a grid of 1/4096: every text writes them exactly, and every
// reader reads back the same float.
float onGrid(double v) { return float(std::round(v * 4096.0) / 4096.0); }

// The icosahedron with every face cut in four, projected onto the sphere:
// 42 vertices, 80 faces.
TestMesh icosphere() {
    // The golden ratio: with it the twelve points below are the corners of a regular icosahedron,
    // though not yet at distance 1 from the centre.
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<std::array<double, 3>> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                            {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    const int base[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                             {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                             {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    // Midpoints already made, by edge. Two neighbouring faces ask for the same edge, and the map
    // gives both the same vertex: 12 corners and 30 edges make 42 vertices. Without it each face
    // would add three of its own, 60 in place of 30.
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int a, int b) {
        // Sorting the ends makes the edge the same from both sides: 0 to 11 and 11 to 0 both give
        // the key (0, 11). The pair refers to the parameters a and b, so it must not outlive the
        // call.
        auto key = std::minmax(a, b);
        auto it = middle.find(key);
        if (it != middle.end()) return it->second;
        p.push_back({(p[a][0] + p[b][0]) / 2, (p[a][1] + p[b][1]) / 2, (p[a][2] + p[b][2]) / 2});
        return middle[key] = int(p.size() - 1);
    };
    TestMesh m;
    for (const auto& f : base) {
        int a = mid(f[0], f[1]), b = mid(f[1], f[2]), c = mid(f[2], f[0]);
        // Three triangles at the corners and one in the middle. Each lists its points in the same
        // turning direction as the face it is cut from, so the normals still point outwards.
        for (auto [x, y, z] : {std::array<int, 3>{f[0], a, c}, {f[1], b, a}, {f[2], c, b}, {a, b, c}})
            m.faces.push_back({uint16_t(x), uint16_t(y), uint16_t(z)});
    }
    // Done after the cutting, so that corners and midpoints alike are pushed out to radius 1.
    // Rounding to the grid then moves a coordinate by at most 1/8192, so the points lie very near
    // the sphere rather than exactly on it.
    for (auto& q : p) {
        const double r = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        m.vertices.push_back({onGrid(q[0] / r), onGrid(q[1] / r), onGrid(q[2] / r)});
    }
    return m;
}

// Twelve decimals are just enough for the grid: 1/4096 is 0.000244140625, and its multiples need
// no more digits. With fewer the text would be rounded, and the exact comparisons of bounds and
// pixels could fail.
std::string number(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.12f", double(v));
    return text;
}

std::string vertexText(Float3 v) { return number(v.x) + " " + number(v.y) + " " + number(v.z); }

Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes writeObj(const TestMesh& m) {
    std::string s = "# written by the import tests\no mesh\n";
    for (Float3 v : m.vertices) s += "v " + vertexText(v) + "\n";
    // OBJ counts vertices from one, so the face {0, 2, 1} is written as "f 1 3 2". The addition is
    // done in int and can't wrap at 65535.
    for (Face f : m.faces)
        s += "f " + std::to_string(f.a + 1) + " " + std::to_string(f.b + 1) + " " + std::to_string(f.c + 1) + "\n";
    return textBytes(s);
}

// Crosses the edge from a to b with the edge from b to c, which gives the same direction as using
// the two edges that leave a. The result depends on the winding: swapping two indices turns it
// round.
Float3 faceNormal(const TestMesh& m, Face f) {
    Float3 n = vecCross(vecSub(m.vertices[f.b], m.vertices[f.a]), vecSub(m.vertices[f.c], m.vertices[f.b]));
    vecNormalise(n);
    return n;
}

// STL has no shared vertices, so each facet spells out its three positions. The cube's 8 vertices
// are written 36 times in all, and the reading side has to join equal positions to get back to 8.
Bytes writeAsciiStl(const TestMesh& m) {
    std::string s = "solid mesh\n";
    for (Face f : m.faces) {
        s += "  facet normal " + vertexText(faceNormal(m, f)) + "\n    outer loop\n";
        for (uint16_t k : {f.a, f.b, f.c}) s += "      vertex " + vertexText(m.vertices[k]) + "\n";
        s += "    endloop\n  endfacet\n";
    }
    return textBytes(s + "endsolid mesh\n");
}

// The 80-byte header must not begin with "solid", or it reads as text.
Bytes writeBinaryStl(const TestMesh& m, uint32_t statedFaces) {
    // With the count that follows, this puts the first facet at byte 84.
    Bytes b(80, ' ');
    // Written as given, whatever the number of facets that follow, so that a test can state a
    // false count.
    putU32(b, statedFaces);
    for (Face f : m.faces) {
        Float3 n = faceNormal(m, f);
        for (float x : {n.x, n.y, n.z}) putF32(b, x);
        for (uint16_t k : {f.a, f.b, f.c})
            for (float x : {m.vertices[k].x, m.vertices[k].y, m.vertices[k].z}) putF32(b, x);
        // The two attribute bytes that close a facet. They bring the record to 50 bytes (twelve
        // floats and these), which makes the cube's file 84 + 12 * 50 = 684 bytes long.
        putU16(b, 0);
    }
    return b;
}
// The honest form: the stated count is the number of facets written.
Bytes writeBinaryStl(const TestMesh& m) { return writeBinaryStl(m, uint32_t(m.faces.size())); }

Bytes writeAsciiPly(const TestMesh& m) {
    std::string s = plyHeader("ascii", m.vertices.size(), m.faces.size());
    for (Float3 v : m.vertices) s += vertexText(v) + "\n";
    // The leading 3 is the length of the index list that follows. PLY indices count from zero,
    // unlike those of OBJ.
    for (Face f : m.faces) s += "3 " + std::to_string(f.a) + " " + std::to_string(f.b) + " " + std::to_string(f.c) + "\n";
    return textBytes(s);
}

// Copies the faces into SourceFace, the type that the meshes past the 16-bit limits use too, and
// hands them to the overload that takes vertices and faces apart.
Bytes writeBinaryPly(const TestMesh& m) {
    std::vector<SourceFace> faces;
    for (Face f : m.faces) faces.push_back({f.a, f.b, f.c});
    return writeBinaryPly(m.vertices, faces);
}

Bytes writeOff(const TestMesh& m) {
    // The third number is the edge count, which OFF expects in this place and which may be left at
    // 0.
    std::string s = "OFF\n" + std::to_string(m.vertices.size()) + " " + std::to_string(m.faces.size()) + " 0\n";
    for (Float3 v : m.vertices) s += vertexText(v) + "\n";
    for (Face f : m.faces) s += "3 " + std::to_string(f.a) + " " + std::to_string(f.b) + " " + std::to_string(f.c) + "\n";
    return textBytes(s);
}

std::string jsonList(Float3 v) { return number(v.x) + "," + number(v.y) + "," + number(v.z); }

// Turns each group of three bytes into four digits, with "=" for the digits that a short last
// group doesn't fill. The single byte 0x4D gives "TQ==".
std::string base64(const Bytes& b) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s;
    for (size_t i = 0; i < b.size(); i += 3) {
        // Packs the group into the low 24 bits, first byte on top, and takes bytes past the end as
        // zero. The top six bits, w >> 18, therefore need no mask.
        uint32_t w = b[i] << 16 | (i + 1 < b.size() ? b[i + 1] << 8 : 0) | (i + 2 < b.size() ? b[i + 2] : 0);
        s += digits[w >> 18];
        s += digits[(w >> 12) & 63];
        s += i + 1 < b.size() ? digits[(w >> 6) & 63] : '=';
        s += i + 2 < b.size() ? digits[w & 63] : '=';
    }
    return s;
}

// One node that scales by 2 and moves by (1, 0, -3) (exact in floats), its
// buffer inside the file, or named as a file beside it that is not there.
Bytes writeGltf(const TestMesh& m, bool bufferMissing = false) {
    // One buffer holds all positions, then all indices. The JSON below describes the two parts as
    // separate views, so the order here and the offsets there must change together.
    Bytes data;
    for (Float3 v : m.vertices)
        for (float x : {v.x, v.y, v.z}) putF32(data, x);
    // Where the indices start. At 12 bytes a vertex it is a multiple of four, so they are aligned
    // without padding: byte 96 for the cube.
    const size_t positionBytes = data.size();
    for (Face f : m.faces)
        for (uint16_t k : {f.a, f.b, f.c}) putU16(data, k);
    while (data.size() % 4) data.push_back(0);
    // glTF requires the bounds of the positions in their accessor. They are those of the stored
    // values, before the node scales and moves them.
    Float3 lo = m.vertices[0], hi = m.vertices[0];
    for (Float3 v : m.vertices) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    const std::string uri = bufferMissing ? "missing.bin" : "data:application/octet-stream;base64," + base64(data);
    // The view of the indices states 6 bytes a face, while the buffer's length is that of the
    // padded data. With an odd number of faces the two parts add up to 2 bytes less than the
    // buffer.
    std::string s = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
                    R"("nodes":[{"mesh":0,"scale":[2,2,2],"translation":[1,0,-3]}],)"
                    R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"mode":4}]}],)"
                    R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" +
                    std::to_string(m.vertices.size()) + R"(,"type":"VEC3","min":[)" + jsonList(lo) +
                    "],\"max\":[" + jsonList(hi) + R"(]},{"bufferView":1,"componentType":5123,"count":)" +
                    std::to_string(3 * m.faces.size()) + R"(,"type":"SCALAR"}],)"
                    R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" + std::to_string(positionBytes) +
                    R"(},{"buffer":0,"byteOffset":)" + std::to_string(positionBytes) + R"(,"byteLength":)" +
                    std::to_string(6 * m.faces.size()) + R"(}],"buffers":[{"byteLength":)" +
                    std::to_string(data.size()) + R"(,"uri":")" + uri + "\"}]}";
    return textBytes(s);
}

// Applies the same scale and shift as the node in writeGltf, in the same order: the corner (-1,
// -1, -1) becomes (-1, -2, -5). The two must be changed together. The mesh is taken by value, so
// the caller's stays as it was.
TestMesh transformedForGltf(TestMesh m) {
    for (Float3& v : m.vertices) v = {v.x * 2 + 1, v.y * 2 + 0, v.z * 2 - 3};
    return m;
}

Bytes write3ds(const TestMesh& m) { return file3ds(meshObject("mesh", m.vertices, m.faces)); }

// Sets up the screen, then reads the file from memory under the extension given, which is written
// without a dot. The verdict is returned, but the mesh is left in the global meshStore, so a test
// must look at it before its next load.
ObjectLoad load(const Bytes& file, const char* extension, LoadRules rules = defaultLoadRules) {
    setUpExerciseScreen();
    return loadObjectBytes(file.data(), uint32_t(file.size()), extension, rules);
}

// Render mode 1 of the prepared mesh, in a turned pose so every side shows.
std::vector<uint32_t> drawFlat() {
    prepareMesh();
    setExerciseView(1 + renderModeCount * 5 * 4 * 8 * 37);
    drawExerciseFrame();
    // A copy, because the next frame is drawn into the same buffer and would change a reference
    // kept as a pointer.
    return std::vector<uint32_t>(FrameBuffer, FrameBuffer + exerciseScreenWidth * exerciseScreenHeight);
}

// Starts from the first vertex, so the mesh must have at least one.
MeshBounds boundsOf(const TestMesh& m) {
    MeshBounds b{m.vertices[0], m.vertices[0]};
    for (Float3 v : m.vertices) {
        b.min = {std::min(b.min.x, v.x), std::min(b.min.y, v.y), std::min(b.min.z, v.z)};
        b.max = {std::max(b.max.x, v.x), std::max(b.max.y, v.y), std::max(b.max.z, v.z)};
    }
    return b;
}

// Compares the floats exactly, with no tolerance. That works because the positions are on the grid
// and pass through each format unrounded.
void expectBounds(const MeshBounds& got, const MeshBounds& want, const std::string& what) {
    EXPECT_EQ(got.min.x, want.min.x) << what;
    EXPECT_EQ(got.min.y, want.min.y) << what;
    EXPECT_EQ(got.min.z, want.min.z) << what;
    EXPECT_EQ(got.max.x, want.max.x) << what;
    EXPECT_EQ(got.max.y, want.max.y) << what;
    EXPECT_EQ(got.max.z, want.max.z) << what;
}

}  // namespace

TEST(Import, EveryFormatGivesTheCountsBoundsAndFlatPixelsOfTheSameMeshAs3ds) {
    struct Format {
        const char* name;
        const char* extension;
        // A plain function pointer. The lambdas below convert to it because they capture nothing.
        // They are needed where a writer is overloaded, or where it has a default argument, as
        // writeGltf has, since that doesn't belong to the pointer's type.
        Bytes (*write)(const TestMesh&);
        const char* formatName;
        bool transformed;
    } formats[] = {
        {"OBJ", "obj", writeObj, "OBJ", false},
        {"ASCII STL", "stl", writeAsciiStl, "STL", false},
        {"binary STL", "stl", [](const TestMesh& m) { return writeBinaryStl(m); }, "STL", false},
        {"ASCII PLY", "ply", [](const TestMesh& m) { return writeAsciiPly(m); }, "PLY", false},
        {"binary PLY", "ply", [](const TestMesh& m) { return writeBinaryPly(m); }, "PLY", false},
        {"OFF", "off", writeOff, "OFF", false},
        {"glTF", "gltf", [](const TestMesh& m) { return writeGltf(m); }, "GLTF", true},
    };
    const std::pair<const char*, TestMesh> meshes[] = {{"cube", cube()}, {"icosphere", icosphere()}};
    for (const auto& [meshName, mesh] : meshes) {
        for (const Format& format : formats) {
            const std::string what = std::string(meshName) + " as " + format.name;
            // The glTF file is written from the plain mesh and moved by its node, so its 3DS
            // counterpart has to be written already moved.
            const TestMesh expected = format.transformed ? transformedForGltf(mesh) : mesh;
            ASSERT_EQ(load(write3ds(expected), "3ds").fault, MeshFault::none) << what;
            // Taken before the second load, which replaces the mesh that this frame shows.
            const std::vector<uint32_t> reference = drawFlat();

            const ObjectLoad got = load(format.write(mesh), format.extension);
            ASSERT_EQ(got.fault, MeshFault::none) << what << ": " << got.reason;
            EXPECT_EQ(got.format, ObjectFormat::imported) << what;
            EXPECT_STREQ(got.formatName, format.formatName) << what;
            // A search that may match only at position 0: the importer's name must begin with
            // "assimp ", and whatever follows is left open.
            EXPECT_EQ(std::string(got.importer).rfind("assimp ", 0), 0u) << what << ": " << got.importer;
            // Neither welded nor simplified to fit, so the counts below are those of the reading
            // itself.
            EXPECT_EQ(got.fit.kind, MeshFitKind::asRead) << what;
            // The strictest line for the two STL files, which arrive with 36 separate corners for
            // the cube and 240 for the icosphere and must come out as 8 and 42.
            EXPECT_EQ(meshStore.vertexCount, expected.vertices.size()) << what;
            EXPECT_EQ(meshStore.faceCount, expected.faces.size()) << what;
            expectBounds(measureMeshBounds(), boundsOf(expected), what);
            const std::vector<uint32_t> frame = drawFlat();
            EXPECT_EQ(frame, reference) << what;
            // Two blank frames would be equal as well, so the picture must also have more than 200
            // pixels that are not zero.
            EXPECT_GT(std::count_if(frame.begin(), frame.end(), [](uint32_t p) { return p != 0; }), 200) << what;
        }
    }
}

// A scene's points and lines are not drawn, its polygons are cut into
// triangles, and every mesh a node names is merged in.
TEST(Import, PointsAndLinesAreSkippedAndPolygonsTriangulated) {
    // Only the line and the point use the vertices at 5 and 6. Had either been kept, the vertex
    // count would exceed 4 and the bounds would reach past 1.
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 5 5 5\nv 6 6 6\n"
                            "o square\nf 1 2 3 4\no extras\nl 5 6\np 5\n";
    ObjectLoad got = load(textBytes(obj), "obj");
    ASSERT_EQ(got.fault, MeshFault::none) << got.reason;
    EXPECT_EQ(meshStore.vertexCount, 4);
    EXPECT_EQ(meshStore.faceCount, 2);
    expectBounds(measureMeshBounds(), {{0, 0, 0}, {1, 1, 0}}, "the line's points are not part of the mesh");
}

TEST(Import, BrokenFilesAreRefusedWithAReason) {
    const TestMesh c = cube();
    const Bytes obj = writeObj(c);
    Bytes truncatedObj(obj.begin(), obj.begin() + 60);   // in the vertex list: no face at all
    // A thousand facets would need 84 + 1000 * 50 = 50,084 bytes, and the file has 684.
    Bytes stlPastTheFile = writeBinaryStl(c, 1000);
    Bytes plyLies = writeBinaryPly(c);                     // says 100,000 vertices, holds 8
    // Has to match the line in the cube's header byte for byte, newline included, since it is
    // looked for among the raw bytes.
    const std::string eight = "element vertex 8\n";
    const auto at = std::search(plyLies.begin(), plyLies.end(), eight.begin(), eight.end());
    plyLies.erase(at, at + eight.size());
    plyLies.insert(at, {'e','l','e','m','e','n','t',' ','v','e','r','t','e','x',' ','1','0','0','0','0','0','\n'});
    const Bytes gltfMissing = writeGltf(c, true);
    struct Case {
        const char* name;
        Bytes file;
        const char* extension;
        const char* reason;   // part of what the refusal says
    } cases[] = {
        {"truncated OBJ", truncatedObj, "obj", "Validation failed"},
        {"binary STL with a face count past the file", stlPastTheFile, "stl", "STL storage representation for the file"},
        {"PLY whose header lies", plyLies, "ply", "Invalid .ply file"},
        {"glTF with a missing buffer", gltfMissing, "gltf", "missing.bin"},
        {"no triangles", textBytes("v 0 0 0\nv 1 0 0\nl 1 2\n"), "obj", "No meshes remaining"},
        {"empty scene", textBytes("# nothing\n"), "obj", "too small"},
        {"a position past the float range", textBytes("v 0 0 0\nv 1e39 0 0\nv 0 1 0\nf 1 2 3\n"), "obj",
         "a position that is not finite"},
        {"not a mesh at all", textBytes("\x01\x02 plain bytes \x7f"), "", "No suitable reader"},
    };
    // The cases fail at different stages, some in the library and some in checks on its result,
    // such as 1e39, which is above the largest float (about 3.4e38). All must end in a fault and a
    // readable reason, of which just a part is compared.
    for (const Case& k : cases) {
        ObjectLoad got = load(k.file, k.extension);
        EXPECT_NE(got.fault, MeshFault::none) << k.name << " was read: " << meshStore.faceCount << " faces";
        char reason[512];
        describeRefusal(got, reason, sizeof reason);
        EXPECT_NE(std::strstr(reason, k.reason), nullptr) << k.name << ": " << reason;
    }
}

// What fuzzing found the library doing in the child: its OFF reader sizes its
// arrays from the header's counts before reading them, so a header that
// states billions of vertices runs it out of memory. It is refused quickly,
// and the next import goes on.
TEST(Import, AnOffHeaderThatAsksForTooMuchMemoryIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
    // Without the address-space limit the child would take all it asks for.
    GTEST_SKIP() << "no memory limit for the import under the address sanitizer";
#endif
    const Bytes file = textBytes("OFF\n22222244449 1;00 2\x8a");
    ObjectLoad got = load(file, "off");
    EXPECT_EQ(got.fault, MeshFault::unreadable);
    // The fault says only that the file couldn't be read, and the trouble tells why.
    EXPECT_EQ(got.trouble, ImportTrouble::outOfMemory);
    // The limit named is the default one: 1 << 30 bytes are 1024 MiB.
    EXPECT_STREQ(got.reason, "the importer ran out of memory (limit 1024 MiB)");
    EXPECT_EQ(load(writeOff(cube()), "off").fault, MeshFault::none);
}

// Reads the mesh from meshStore, so it must follow directly on the load it judges. The ASSERT at
// its start leaves this function only, and the calling test runs on.
void expectSimplifiedToFit(const ObjectLoad& got, uint32_t readFaces, const std::string& what) {
    ASSERT_EQ(got.fault, MeshFault::none) << what << ": " << got.reason;
    EXPECT_EQ(got.fit.kind, MeshFitKind::simplified) << what;
    EXPECT_EQ(got.fit.faces, readFaces) << what;
    EXPECT_LE(meshStore.faceCount, 65535) << what;
    // Together with the line above this asks for a result close to the limit: a mesh cut down much
    // further than needed would fit, but fail here.
    EXPECT_GT(meshStore.faceCount, 60000) << what;
    EXPECT_LE(meshStore.vertexCount, 65535) << what;
    char text[128];
    describeFit(got, text, sizeof text);
    char want[128];
    // Builds the thousands separator by hand, padding the last group with zeros: 199808 becomes
    // "199,808". It suits counts from 1,000 to 999,999.
    std::snprintf(want, sizeof want, "simplified from %u,%03u to %u,%03u faces", readFaces / 1000, readFaces % 1000,
                  meshStore.faceCount / 1000u, meshStore.faceCount % 1000u);
    EXPECT_STREQ(text, want) << what;
    // The simplified mesh is drawn, and exported (F8) within the formats' counts.
    drawFlat();
    EXPECT_TRUE(exportReadsBack(export3ds, read3dsObject)) << what;
    EXPECT_TRUE(exportReadsBack(exportAsc, readAscObject)) << what;
}

TEST(Import, AMeshPastTheLimitsIsSimplifiedToFitOrRefusedWithItsCounts) {
    const LargeMesh sphere = largeSphere();
    // Pins the size that the numbers below rely on. A closed sphere of triangles has half as many
    // vertices as faces plus two: 199,808 / 2 + 2 = 99,906.
    ASSERT_EQ(sphere.faces.size(), 199808u);
    const Bytes ply = writeBinaryPly(sphere.vertices, sphere.faces);
    const ObjectLoad got = load(ply, "ply");
    // Simplifying keeps vertices where they were: the poles stay.
    MeshBounds b = measureMeshBounds();
    EXPECT_EQ(b.max.z, 1.0f);
    EXPECT_EQ(b.min.z, -1.0f);
    expectSimplifiedToFit(got, 199808, "binary PLY");

    // The same bytes with the first rule off: the mesh is then refused instead of simplified. Both
    // counts are past the limit, and the fault names the vertices.
    ObjectLoad refused = load(ply, "ply", LoadRules{false, defaultImportLimits});
    EXPECT_EQ(refused.fault, MeshFault::tooManyVertices);
    char text[256];
    describeRefusal(refused, text, sizeof text);
    EXPECT_STREQ(text, "more than 65535 vertices: 99,906 vertices, 199,808 faces");
}

// The 3DS reader merges objects past the limits, and they are simplified too.
TEST(Import, A3dsFileWhoseObjectsAddUpPastTheLimitsIsSimplified) {
    const LargeMesh sphere = largeSphere();
    // Four objects of a quarter of the faces each, each with its own copy of
    // the vertices it uses (welding joins them again).
    Bytes objects;
    // 49,952 faces. The total divides by four, so no face is left over, and each object stays
    // within 16 bits though their sum doesn't.
    const size_t quarter = sphere.faces.size() / 4;
    for (int part = 0; part < 4; ++part) {
        std::vector<Float3> v;
        std::vector<Face> f;
        // From a vertex's index in the sphere, which may exceed 65535, to its index in this
        // object. It starts empty for each part, so vertices on the seams are written once in each
        // object that uses them.
        std::map<uint32_t, uint16_t> slot;
        for (size_t i = part * quarter; i < (part + 1) * quarter; ++i) {
            uint16_t k[3];
            int j = 0;
            for (uint32_t index : {sphere.faces[i].a, sphere.faces[i].b, sphere.faces[i].c}) {
                // The size before the vertex is added is the index it will get. If the index is
                // already known, nothing is inserted and the earlier slot is returned.
                auto [it, fresh] = slot.try_emplace(index, uint16_t(v.size()));
                if (fresh) v.push_back(sphere.vertices[index]);
                k[j++] = it->second;
            }
            f.push_back({k[0], k[1], k[2]});
        }
        const std::string name = "part" + std::to_string(part);
        objects = cat({objects, meshObject(name.c_str(), v, f)});
    }
    const Bytes file = file3ds(objects);
    expectSimplifiedToFit(load(file, "3ds"), 199808, "3DS of four objects");
    ObjectLoad refused = load(file, "3ds", LoadRules{false, defaultImportLimits});
    EXPECT_EQ(refused.fault, MeshFault::tooManyVertices);
}

TEST(Import, WeldingAloneIsEnoughForA3dsFileWithFewFacesAndManyCopiedVertices) {
    // Two objects of 20,000 faces, each face with three vertices of its own:
    // 120,000 vertices at 20,301 positions.
    auto point = [](uint32_t x, uint32_t y) { return Float3{float(x), float(y), float((x * y) % 7)}; };
    Bytes objects;
    for (uint32_t part = 0; part < 2; ++part) {
        std::vector<Float3> v;
        std::vector<Face> f;
        // Part 0 covers the rows 0 to 49 and part 1 the rows 50 to 99. Both write the points at y
        // = 50, which must count once in the welded total of 201 * 101 = 20,301.
        for (uint32_t y = 50 * part; y < 50 * part + 50; ++y)
            for (uint32_t x = 0; x < 200; ++x)
                for (auto corners : {std::array<Float3, 3>{point(x, y), point(x + 1, y), point(x + 1, y + 1)},
                                     {point(x, y), point(x + 1, y + 1), point(x, y + 1)}}) {
                    // The highest index in an object is 59,999, so it still fits in 16 bits. Only
                    // the merged 120,000 vertices are past the limit.
                    const uint16_t k = uint16_t(v.size());
                    v.insert(v.end(), corners.begin(), corners.end());
                    f.push_back({k, uint16_t(k + 1), uint16_t(k + 2)});
                }
        objects = cat({objects, meshObject(part ? "b" : "a", v, f)});
    }
    ObjectLoad got = load(file3ds(objects), "3ds");
    ASSERT_EQ(got.fault, MeshFault::none) << describeMeshFault(got.fault);
    EXPECT_EQ(got.fit.kind, MeshFitKind::welded);
    // All 200 * 100 * 2 faces are still there: 40,000 is within the limit, so nothing had to be
    // simplified.
    EXPECT_EQ(meshStore.faceCount, 40000);
    EXPECT_EQ(meshStore.vertexCount, 201u * 101u);
    char text[128];
    describeFit(got, text, sizeof text);
    EXPECT_STREQ(text, "welded from 120,000 to 20,301 vertices");
}

// Makes the import child fail in three ways and checks after each that an ordinary load and frame
// come out as before. The final waitpid gives -1 only when there is no child at all: one still
// running would give 0, and one that ended without being waited for would give its process id.
TEST(Import, ACrashingHangingOrGreedyImporterIsARefusalAndTheProgramDrawsOn) {
    EXPECT_EQ(defaultImportLimits.milliseconds, 10000u);
    EXPECT_EQ(defaultImportLimits.memoryBytes, uint64_t(1) << 30);
    const Bytes good = writeObj(cube());
    ASSERT_EQ(load(good, "obj").fault, MeshFault::none);
    const std::vector<uint32_t> before = drawFlat();

    struct Trouble {
        ImportChildTrouble trouble;
        const char* reason;
    } troubles[] = {
        {ImportChildTrouble::crash, "the importer crashed (signal 11)"},
        {ImportChildTrouble::hang, "the importer took longer than 2 s and was stopped"},
        {ImportChildTrouble::exhaustMemory, "the importer ran out of memory (limit 256 MiB)"},
    };
    // Tighter than the defaults, so the hang costs 1.5 seconds rather than 10. The expected
    // messages depend on these values: 1500 ms appears there as 2 s.
    const LoadRules rules{true, {1500, uint64_t(256) << 20}};
    for (const Trouble& t : troubles) {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's shadow memory rules out an address-space limit.
        if (t.trouble == ImportChildTrouble::exhaustMemory) continue;
#endif
        // A global switch that the next import obeys. It is set back right after the load and
        // before the checks, so a failing ASSERT can't leave it on for later tests.
        importChildTrouble = t.trouble;
        const auto start = std::chrono::steady_clock::now();
        ObjectLoad got = load(good, "obj", rules);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        importChildTrouble = ImportChildTrouble::none;
        EXPECT_EQ(got.fault, MeshFault::unreadable) << t.reason;
        EXPECT_STREQ(got.reason, t.reason);
        if (t.trouble == ImportChildTrouble::hang) {
            // Shows that the importer was given its full time before being stopped, and wasn't
            // refused early for another reason.
            EXPECT_GE(seconds, 1.5);
        }
        // The program goes on: the next import and the next frame are as before.
        ASSERT_EQ(load(good, "obj").fault, MeshFault::none) << t.reason;
        EXPECT_EQ(drawFlat(), before) << t.reason;
    }
    // No child is left behind.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

// The import fuzz target's findings, and a scene and a message of each kind,
// through what the target does (which aborts on any fault of ours).
TEST(Import, FuzzFindingsAndSeedsReplay) {
    // The scene must stay the first entry, as the end of the test replays inputs[0] and counts its
    // faces.
    std::vector<Bytes> inputs = {
        // A mesh of four vertices and two faces under a root and a moved child.
        {1, 1, 4, 0, 100, 100, 100, 104, 100, 100, 104, 104, 100, 100, 104, 100, 2, 3, 0, 1, 2, 3, 0, 2, 3, 2, 0, 1, 0,
         0, 1, 1, 1, 0},
        {0, 'K', 'V', 'M', '1', 0, 0, 0, 0},   // a message cut short
    };
    // The folder may be absent, and then just the two inputs above are run. Names that begin with
    // a dot are passed over.
    const std::filesystem::path folder = std::filesystem::path(KALVORIA_SOURCE_DIR) / "fuzz" / "regressions" / "import";
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string()[0] != '.') inputs.push_back(readTestFile(entry.path()));
    // There is nothing to compare here: reaching the end of the loop is the result.
    for (const Bytes& input : inputs) exerciseImportInput(input.data(), input.size());
    // The scene seed arrives whole: two triangles, drawn.
    exerciseImportInput(inputs[0].data(), inputs[0].size());
    // meshStore holds what the latest input left, and the folder is listed in no fixed order. That
    // is why the scene is run once more just before this check.
    EXPECT_EQ(meshStore.faceCount, 2);
}

#else

// Keeps the suite present in a build without the library, where it shows up as skipped instead of
// vanishing from the results.
TEST(Import, NotBuilt) { GTEST_SKIP() << "built without assimp: only 3DS and ASC files are read"; }

#endif
