// Writes the small seed files of the fuzz corpora: 3DS files built chunk by
// chunk as the reader tests build them, the ASC text of the reader tests, and
// both export files of the two built-in objects. The committed test files are
// copied beside them by the fuzz script.
//
// Usage: fuzz_seeds DIR  (writes DIR/3ds/*, DIR/asc/*, DIR/import/* and DIR/import_child/*)
#include <cstdio>
#include <filesystem>
#include <string>

#include "mesh/builtin_objects.h"
#include "mesh/object_export.h"
#include "mesh_test_support.h"
#include "mesh/mesh_transfer.h"
#include "object_exercise.h"

namespace {

std::filesystem::path outDir;

void writeSeed(const char* folder, const std::string& name, const uint8_t* data, size_t size) {
    std::filesystem::create_directories(outDir / folder);
    std::FILE* f = std::fopen((outDir / folder / name).string().c_str(), "wb");
    if (!f) return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}
void writeSeed(const char* folder, const std::string& name, const Bytes& b) { writeSeed(folder, name, b.data(), b.size()); }
void writeSeed(const char* folder, const std::string& name, const std::string& s) {
    writeSeed(folder, name, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// The built-in object in its first on-screen pose, through both exporters.
void writeExports(void (*load)(), const char* name) {
    load();
    prepareMesh();
    setExerciseView(0);
    drawExerciseFrame();
    ByteSink asc = makeSink(exportBuffer, exportBufferBytes);
    exportAsc(asc);
    writeSeed("asc", std::string(name) + ".asc", asc.data, asc.length);
    ByteSink threeDs = makeSink(exportBuffer, exportBufferBytes);
    export3ds(threeDs);
    writeSeed("3ds", std::string(name) + ".3ds", threeDs.data, threeDs.length);
}

const std::vector<Float3> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<Float3> triangle = {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    outDir = argv[1];
    setUpExerciseScreen();
    writeExports(loadHeartObject, "heart");
    writeExports(loadTetrahedron, "tetrahedron");

    writeSeed("3ds", "two-objects.3ds",
              file3ds(cat({meshObject("a", square, {{0, 1, 2}, {0, 2, 3}}), meshObject("b", triangle, {{0, 1, 2}})})));
    Bytes uv = chunk(0x4140, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Bytes smoothing = chunk(0x4150, {1, 0, 0, 0, 1, 0, 0, 0});
    Bytes material = chunk(0xAFFF, chunk(0xA000, {'M', 0}));
    Bytes mesh = chunk(0x4100, cat({uv, vertexList(square), chunk(0x4160, Bytes(48, 0)),
                                    faceList({{0, 1, 2}, {2, 3, 0}}, smoothing, 0x0007)}));
    writeSeed("3ds", "other-chunks.3ds",
              file3ds(cat({material, namedObject("obj", mesh)}), chunk(0xB000, chunk(0xB002, Bytes(20, 0x40)))));
    writeSeed("3ds", "camera-and-empty.3ds",
              file3ds(cat({namedObject("cam", chunk(0x4700, Bytes(32, 0))), namedObject("empty", chunk(0x4100, {})),
                           meshObject("b", triangle, {{2, 1, 0}})})));

    const std::string worked = workedAscText;
    writeSeed("asc", "worked.asc", worked);
    writeSeed("asc", "two-objects.asc",
              "Named object: \"a\"\r\n" + worked + "Named object: \"b\"\r\n" + worked + "Smoothing: 1\r\n");
    writeSeed("asc", "numbers.asc",
              "Tri-mesh, Vertices: 4     Faces: 2\r\nVertex list:\r\n"
              "Vertex 0:  X:-1.25  Y:.5  Z:3.14159265\r\nVertex 1:  X:1e5  Y:-.5  Z:2.\r\n"
              "Vertex 2:  X:12  Y:0.000001  Z:-7.0\r\nVertex 3:  X:0  Y:1  Z:-0\r\n"
              "Face list:\r\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\nSmoothing:  1\r\n"
              "Face 12:    A:3B1 C:2 5 1\r\nMaterial:\"r\"\r\n");

    // fuzz_import: messages from the child (first byte even), scenes (odd).
    Bytes message{0};
    TransferSink sink{[](void* context, const void* bytes, uint32_t n) {
                          auto& out = *static_cast<Bytes*>(context);
                          out.insert(out.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n);
                          return true;
                      },
                      &message};
    const SourceFace faces[2] = {{0, 1, 2}, {0, 2, 3}};
    writeMeshMessage(sink, "OBJ", "seed", square.data(), 4, faces, 2);
    writeSeed("import", "message.bin", message);
    message = {0};
    writeRefusalMessage(sink, MeshFault::noFaces, 3, 0, "the scene holds no triangles");
    writeSeed("import", "refusal.bin", message);
    // One mesh of four vertices and two faces under a root and a moved child.
    writeSeed("import", "scene.bin",
              Bytes{1, 1, 4, 0, 100, 100, 100, 104, 100, 100, 104, 104, 100, 100, 104, 100, 2, 3, 0, 1, 2, 3, 0, 2, 3,
                    2, 0, 1, 0, 0, 1, 1, 1, 0});

    // fuzz_import_child: the extension's number, then a file.
    const std::string files[][2] = {
        {std::string(1, '\0'), "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\nl 1 3\n"},
        {std::string(1, '\1'), "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                               "endloop\nendfacet\nendsolid s\n"},
        {std::string(1, '\2'), "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                               "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                               "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
        {std::string(1, '\3'), "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
        {std::string(1, '\4'), R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0,)"
                               R"("scale":[2,2,2]}],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
                               R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
                               R"("min":[0,0,0],"max":[1,1,0]}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
                               R"("buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)"
                               R"(AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}]})"},
    };
    int n = 0;
    for (const auto& f : files) writeSeed("import_child", "seed" + std::to_string(n++), f[0] + f[1]);
    return 0;
}
