#include "mesh/import/scene_import.h"

#include <assimp/MemoryIOWrapper.h>
#include <assimp/config.h>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/version.h>

#include <assimp/Importer.hpp>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <set>
#include <string>

namespace {

struct NodeVisit {
    const aiNode* node;
    aiMatrix4x4 transform;   // the node's own, times its parents'
    uint32_t depth;
};

// x' = a1 x + a2 y + a3 z + a4, and so on: assimp's row-major affine transform.
Float3 transformPoint(const aiMatrix4x4& m, const aiVector3D& p) {
    return {m.a1 * p.x + m.a2 * p.y + m.a3 * p.z + m.a4, m.b1 * p.x + m.b2 * p.y + m.b3 * p.z + m.b4,
            m.c1 * p.x + m.c2 * p.y + m.c3 * p.z + m.c4};
}

// The triangles of one mesh, in `transform`, appended to `merged`.
// `slot` (one entry per vertex of the mesh) maps each used vertex to its
// place in the merged mesh.
void appendMesh(const aiMesh& mesh, const aiMatrix4x4& transform, MergedScene& merged, std::vector<uint32_t>& slot) {
    if (!mesh.mVertices || !mesh.mFaces) return;
    slot.assign(mesh.mNumVertices, ~0u);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        // Points and lines (and anything not triangulated) are not drawn.
        if (face.mNumIndices != 3 || !face.mIndices) continue;
        const unsigned* k = face.mIndices;
        if (k[0] >= mesh.mNumVertices || k[1] >= mesh.mNumVertices || k[2] >= mesh.mNumVertices) continue;
        uint32_t index[3];
        for (int j = 0; j < 3; ++j) {
            uint32_t& s = slot[k[j]];
            if (s == ~0u) {
                s = static_cast<uint32_t>(merged.vertexTotal);
                if (merged.vertexTotal < sourceVertexCapacity)
                    merged.vertices.push_back(transformPoint(transform, mesh.mVertices[k[j]]));
                ++merged.vertexTotal;
            }
            index[j] = s;
        }
        if (merged.faceTotal < sourceFaceCapacity && merged.vertexTotal <= sourceVertexCapacity)
            merged.faces.push_back({index[0], index[1], index[2]});
        ++merged.faceTotal;
    }
}

// The extensions of a reader's blank-separated list, one at a time.
template <typename Each>
void forEachExtension(const char* list, Each each) {
    const std::string known = list ? list : "";
    for (size_t at = 0; at < known.size();) {
        const size_t end = known.find(' ', at);
        const std::string one = known.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? known.size() : end + 1;
        if (!one.empty()) each(one);
    }
}

}  // namespace

MeshFault mergeSceneMeshes(const aiScene* scene, MergedScene& merged) {
    merged = {};
    if (!scene || !scene->mRootNode) return MeshFault::unreadable;
    std::vector<NodeVisit> stack{{scene->mRootNode, scene->mRootNode->mTransformation, 0}};
    std::vector<uint32_t> slot;
    uint32_t visited = 0;
    while (!stack.empty()) {
        const NodeVisit visit = stack.back();
        stack.pop_back();
        if (++visited > maxSceneNodes) return MeshFault::unreadable;
        const aiNode& node = *visit.node;
        if (node.mMeshes)
            for (unsigned i = 0; i < node.mNumMeshes; ++i) {
                const unsigned m = node.mMeshes[i];
                if (m < scene->mNumMeshes && scene->mMeshes && scene->mMeshes[m])
                    appendMesh(*scene->mMeshes[m], visit.transform, merged, slot);
                if (merged.vertexTotal > sourceVertexCapacity || merged.faceTotal > sourceFaceCapacity)
                    return MeshFault::tooLarge;
            }
        if (!node.mChildren || visit.depth + 1 >= maxSceneDepth) continue;
        // Children pushed last first, so they are visited in their order.
        for (unsigned c = node.mNumChildren; c-- > 0;)
            if (const aiNode* child = node.mChildren[c])
                stack.push_back({child, visit.transform * child->mTransformation, visit.depth + 1});
    }
    return merged.faceTotal == 0 ? MeshFault::noFaces : MeshFault::none;
}

const char* importLibraryName() {
    static char name[32];
    if (!name[0])
        std::snprintf(name, sizeof name, "assimp %u.%u.%u", aiGetVersionMajor(), aiGetVersionMinor(),
                      aiGetVersionPatch());
    return name;
}

void importSceneMessage(const uint8_t* data, uint32_t size, const char* extension, TransferSink& sink) {
    Assimp::Importer importer;
    // The library sees these bytes and nothing else: every other name it
    // asks for (materials, external buffers) does not exist.
    importer.SetIOHandler(new Assimp::MemoryIOSystem(data, size, nullptr));
    // Only positions are used: dropping the rest first lets the join make
    // one vertex of every position a mesh repeats (an STL's corners).
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_NORMALS | aiComponent_TANGENTS_AND_BITANGENTS |
                                                            aiComponent_COLORS | aiComponent_TEXCOORDS |
                                                            aiComponent_BONEWEIGHTS | aiComponent_ANIMATIONS |
                                                            aiComponent_TEXTURES | aiComponent_LIGHTS |
                                                            aiComponent_CAMERAS | aiComponent_MATERIALS);
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const unsigned flags = aiProcess_ValidateDataStructure | aiProcess_RemoveComponent | aiProcess_Triangulate |
                           aiProcess_SortByPType | aiProcess_JoinIdenticalVertices;
    std::string name = std::string(AI_MEMORYIO_MAGIC_FILENAME) + "." + (extension ? extension : "");
    const aiScene* scene = importer.ReadFile(name.c_str(), flags);
    if (!scene) {
        // The library's words, with the name it was given for the bytes put plainly.
        const char* error = importer.GetErrorString();
        std::string reason = error && *error ? error : "the importer read nothing";
        for (size_t at; (at = reason.find(name)) != std::string::npos;) reason.replace(at, name.size(), "the file");
        writeRefusalMessage(sink, MeshFault::unreadable, 0, 0, reason.c_str());
        return;
    }
    char importerName[transferImporterBytes] = {};
    const int index = importer.GetPropertyInteger("importerIndex", -1);
    const aiImporterDesc* desc = index >= 0 ? importer.GetImporterInfo(size_t(index)) : nullptr;
    std::snprintf(importerName, sizeof importerName, "%s, %s", importLibraryName(),
                  desc && desc->mName ? desc->mName : "unknown reader");
    // The format by the extension the reader was chosen for, else its first.
    char formatName[transferNameBytes] = {};
    std::string chosen;
    forEachExtension(desc ? desc->mFileExtensions : nullptr, [&](const std::string& one) {
        if (chosen.empty() || (extension && strcasecmp(one.c_str(), extension) == 0)) chosen = one;
    });
    for (size_t i = 0; i < chosen.size() && i + 1 < sizeof formatName; ++i)
        formatName[i] = char(chosen[i] >= 'a' && chosen[i] <= 'z' ? chosen[i] - 'a' + 'A' : chosen[i]);

    MergedScene merged;
    MeshFault fault = mergeSceneMeshes(scene, merged);
    const uint32_t vertexTotal = merged.vertexTotal > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(merged.vertexTotal);
    const uint32_t faceTotal = merged.faceTotal > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(merged.faceTotal);
    if (fault != MeshFault::none) {
        const char* why = fault == MeshFault::noFaces ? "the scene holds no triangles"
                          : fault == MeshFault::tooLarge ? "the scene is too large to simplify here"
                                                         : "the scene's node tree is damaged";
        writeRefusalMessage(sink, fault, vertexTotal, faceTotal, why);
        return;
    }
    writeMeshMessage(sink, formatName, importerName, merged.vertices.data(), vertexTotal, merged.faces.data(),
                     faceTotal);
}

uint32_t listImportFormats(const ImportFormat** formats) {
    static std::vector<ImportFormat> list;
    static std::vector<std::string> texts;
    if (list.empty()) {
        Assimp::Importer importer;
        const size_t n = importer.GetImporterCount();
        texts.reserve(2 * n);
        for (size_t i = 0; i < n; ++i) {
            const aiImporterDesc* desc = importer.GetImporterInfo(i);
            if (!desc || !desc->mName || !desc->mFileExtensions) continue;
            std::string patterns;
            forEachExtension(desc->mFileExtensions, [&](const std::string& one) {
                if (strcasecmp(one.c_str(), "3ds") == 0 || strcasecmp(one.c_str(), "asc") == 0) return;
                if (!patterns.empty()) patterns += ';';
                patterns += "*." + one;
            });
            if (patterns.empty()) continue;
            std::string name = desc->mName;
            for (const char* tail : {" Importer", " importer", " Reader", " reader", " Loader", " loader"})
                if (name.size() > std::strlen(tail) && name.compare(name.size() - std::strlen(tail), std::string::npos, tail) == 0)
                    name.erase(name.size() - std::strlen(tail));
            texts.push_back(name);
            texts.push_back(patterns);
        }
        for (size_t i = 0; i + 1 < texts.size(); i += 2) list.push_back({texts[i].c_str(), texts[i + 1].c_str()});
    }
    *formats = list.data();
    return static_cast<uint32_t>(list.size());
}
