// What the import fuzz target does with one input, shared with the test that
// replays its findings (fuzz/regressions/import): our side of the import,
// what is done with the scene the library returns and the message that
// carries the merged mesh from the import's child process to the program.
//
// The first byte chooses:
// - even: the rest is a message from the child, read as the program reads
//   the pipe (a short read is the end of the pipe);
// - odd: the rest describes a scene (meshes with any vertices, faces of any
//   size naming any index, nodes with any transform naming any mesh), which
//   is merged, written as the child writes it, and read back: the round trip
//   must give exactly the merged mesh.
// A mesh that arrives is fitted (welded and simplified past the limits),
// checked, prepared and drawn as any object file's.
#pragma once
#include <assimp/scene.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mesh/byte_cursor.h"
#include "mesh/import/scene_import.h"
#include "object_exercise.h"

namespace importExercise {

struct MemoryReader {
    const uint8_t* data;
    size_t size, pos;
};

inline bool readMemory(void* context, void* bytes, uint32_t n) {
    MemoryReader& r = *static_cast<MemoryReader*>(context);
    if (r.size - r.pos < n) return false;
    std::memcpy(bytes, r.data + r.pos, n);
    r.pos += n;
    return true;
}

inline bool writeMemory(void* context, const void* bytes, uint32_t n) {
    auto& out = *static_cast<std::vector<uint8_t>*>(context);
    out.insert(out.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n);
    return true;
}

// A float that is usually small and exact, sometimes any bit pattern.
inline float nextFloat(ByteCursor& c) {
    const uint8_t kind = cursorU8(c);
    if (kind < 200) return float(int(kind) - 100) / 4.0f;
    return cursorF32(c);
}

inline aiScene* buildScene(ByteCursor& c) {
    aiScene* scene = new aiScene();
    scene->mNumMeshes = cursorU8(c) % 5;
    scene->mMeshes = scene->mNumMeshes ? new aiMesh*[scene->mNumMeshes] : nullptr;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        aiMesh* mesh = new aiMesh();
        scene->mMeshes[m] = mesh;
        mesh->mNumVertices = cursorU8(c) % 40;
        if (mesh->mNumVertices && cursorU8(c) != 0xFF) {
            mesh->mVertices = new aiVector3D[mesh->mNumVertices];
            for (unsigned v = 0; v < mesh->mNumVertices; ++v)
                mesh->mVertices[v] = aiVector3D(nextFloat(c), nextFloat(c), nextFloat(c));
        }
        mesh->mNumFaces = cursorU8(c) % 40;
        if (mesh->mNumFaces) {
            mesh->mFaces = new aiFace[mesh->mNumFaces];
            for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                aiFace& face = mesh->mFaces[f];
                face.mNumIndices = cursorU8(c) % 5;
                face.mIndices = face.mNumIndices ? new unsigned[face.mNumIndices] : nullptr;
                for (unsigned k = 0; k < face.mNumIndices; ++k) face.mIndices[k] = cursorU8(c) % 48;
            }
        }
    }
    // Nodes: each hangs under one of those before it.
    std::vector<aiNode*> nodes{new aiNode("root")};
    std::vector<std::vector<aiNode*>> children(1);
    const unsigned nodeCount = 1 + cursorU8(c) % 12;
    for (unsigned n = 0; n < nodeCount; ++n) {
        aiNode* node = n == 0 ? nodes[0] : new aiNode();
        if (n > 0) {
            const unsigned parent = cursorU8(c) % nodes.size();
            node->mParent = nodes[parent];
            children[parent].push_back(node);
            nodes.push_back(node);
            children.emplace_back();
        }
        if (cursorU8(c) & 1) {
            float* t = &node->mTransformation.a1;
            for (int i = 0; i < 16; ++i) t[i] = nextFloat(c);
        }
        node->mNumMeshes = cursorU8(c) % 4;
        node->mMeshes = node->mNumMeshes ? new unsigned[node->mNumMeshes] : nullptr;
        for (unsigned i = 0; i < node->mNumMeshes; ++i) node->mMeshes[i] = cursorU8(c) % 6;
    }
    for (size_t n = 0; n < nodes.size(); ++n)
        if (!children[n].empty()) {
            nodes[n]->mNumChildren = unsigned(children[n].size());
            nodes[n]->mChildren = new aiNode*[children[n].size()];
            for (size_t i = 0; i < children[n].size(); ++i) nodes[n]->mChildren[i] = children[n][i];
        }
    scene->mRootNode = nodes[0];
    return scene;
}

inline void drawArrivedMesh() {
    MeshFit fit;
    if (fitSourceMesh(MeshFitRules{true}, fit) != MeshFault::none || checkMesh() != MeshFault::none) return;
    prepareMesh();
    setExerciseView(hashFaces());
    drawExerciseFrame();
}

}  // namespace importExercise

inline void exerciseImportInput(const uint8_t* data, size_t size) {
    using namespace importExercise;
    if (size < 1 || size > 0xFFFFFFFFu) return;
    setUpExerciseScreen();
    if ((data[0] & 1) == 0) {
        MemoryReader reader{data + 1, size - 1, 0};
        TransferSource source{readMemory, &reader};
        if (readTransferMessage(source).fault == MeshFault::none) drawArrivedMesh();
        return;
    }
    ByteCursor c = makeCursor(data + 1, uint32_t(size - 1));
    aiScene* scene = buildScene(c);
    MergedScene merged;
    const MeshFault fault = mergeSceneMeshes(scene, merged);
    delete scene;
    if (fault != MeshFault::none) return;
    std::vector<uint8_t> message;
    TransferSink sink{writeMemory, &message};
    if (!writeMeshMessage(sink, "FUZZ", "fuzz scene", merged.vertices.data(), uint32_t(merged.vertices.size()),
                          merged.faces.data(), uint32_t(merged.faces.size())))
        std::abort();
    MemoryReader reader{message.data(), message.size(), 0};
    TransferSource source{readMemory, &reader};
    const TransferReport report = readTransferMessage(source);
    // The round trip is exact, bit for bit, and every index names a vertex.
    if (report.fault != MeshFault::none || sourceMesh.vertexCount != merged.vertices.size() ||
        sourceMesh.faceCount != merged.faces.size() || reader.pos != message.size() ||
        std::memcmp(sourceMesh.vertices, merged.vertices.data(), 12 * merged.vertices.size()) != 0 ||
        std::memcmp(sourceMesh.faces, merged.faces.data(), 12 * merged.faces.size()) != 0)
        std::abort();
    for (const SourceFace& f : merged.faces)
        if (f.a >= merged.vertices.size() || f.b >= merged.vertices.size() || f.c >= merged.vertices.size())
            std::abort();
    drawArrivedMesh();
}
