// 3DS reader: a walk of the chunk tree through bounded cursors.
//
// Every chunk is a 6-byte header (16-bit ID, 32-bit length counting the
// header) and its contents. The walk takes the editor chunk among the main
// chunk's children, the named objects among the editor's children, the
// triangle mesh among an object's children and the vertex and face lists
// among the mesh's children; everything else is passed over by its length.
//
// Damage is contained where it is found:
// - a length past the end of its parent is clamped to the parent (real
//   exporters write main-chunk lengths past the end of the file);
// - a length below 6 ends the walk of its parent: there is no way to find the
//   next header, so the rest of that parent is passed over;
// - an object whose name has no terminator, or whose vertex or face list is
//   shorter than its count says, is passed over whole;
// - an object without a triangle mesh (a light, a camera), and a mesh without
//   a vertex list or without a face list, or with a count of 0 in either,
//   contributes nothing: no vertices are stored and the index base of later
//   objects does not move, so their faces still name their own vertices.
//
// The objects are merged into the source mesh with 32-bit totals and indices,
// so a file past the store's limits is read whole; fitting it into the store
// (and checking its indices) comes after.
#include "mesh/byte_cursor.h"
#include "mesh/object_reader.h"

namespace {

constexpr uint16_t mainChunkId = 0x4D4D;
constexpr uint16_t editorChunkId = 0x3D3D;
constexpr uint16_t namedObjectId = 0x4000;
constexpr uint16_t triangleMeshId = 0x4100;
constexpr uint16_t vertexListId = 0x4110;
constexpr uint16_t faceListId = 0x4120;
constexpr uint32_t chunkHeaderBytes = 6;
constexpr uint32_t vertexRecordBytes = 12;  // x, y, z floats
constexpr uint32_t faceRecordBytes = 8;     // a, b, c, flags

struct Chunk {
    uint16_t id;
    ByteCursor contents;
};

// The next child of `parent`; false once the parent is used up or a header is
// damaged. Every success moves `parent` on by at least one header, so walks end.
bool nextChunk(ByteCursor& parent, Chunk& chunk) {
    if (cursorRemaining(parent) < chunkHeaderBytes) return false;
    chunk.id = cursorU16(parent);
    uint32_t length = cursorU32(parent);
    if (length < chunkHeaderBytes) {
        parent.pos = parent.end;
        return false;
    }
    chunk.contents = cursorTake(parent, length - chunkHeaderBytes);
    return true;
}

bool findChunk(ByteCursor& parent, uint16_t id, Chunk& chunk) {
    while (nextChunk(parent, chunk))
        if (chunk.id == id) return true;
    return false;
}

// One named object, appended to the source mesh. Totals go on counting past
// the capacity; only what fits is stored.
void readNamedObject(ByteCursor object) {
    // The name, up to and including its terminating zero.
    uint8_t ch = 1;
    while (ch != 0 && !object.overrun) ch = cursorU8(object);
    if (object.overrun) return;

    Chunk mesh;
    if (!findChunk(object, triangleMeshId, mesh)) return;

    // The first list of each kind, wherever it stands among the mesh's children.
    ByteCursor vertexList{}, faceList{};
    bool haveVertices = false, haveFaces = false;
    Chunk child;
    while ((!haveVertices || !haveFaces) && nextChunk(mesh.contents, child)) {
        if (child.id == vertexListId && !haveVertices) {
            vertexList = child.contents;
            haveVertices = true;
        } else if (child.id == faceListId && !haveFaces) {
            faceList = child.contents;
            haveFaces = true;
        }
    }
    if (!haveVertices || !haveFaces) return;

    uint32_t n = cursorU16(vertexList);
    if (vertexList.overrun || cursorRemaining(vertexList) / vertexRecordBytes < n) return;
    uint32_t m = cursorU16(faceList);
    if (faceList.overrun || cursorRemaining(faceList) / faceRecordBytes < m) return;
    if (n == 0 || m == 0) return;

    // Every list is backed by its bytes (12 and 8 a record), so the totals stay
    // below 2^32 for any file that fits in memory.
    SourceMesh& s = sourceMesh;
    const uint32_t base = s.vertexCount;
    s.vertexCount += n;
    s.faceCount += m;
    if (!sourceMeshStoredWhole()) return;
    for (uint32_t i = 0; i < n; ++i) {
        Float3& v = s.vertices[base + i];
        v.x = cursorF32(vertexList);
        v.y = cursorF32(vertexList);
        v.z = cursorF32(vertexList);
    }
    // The index base is the number of vertices of the objects before this one.
    SourceFace* faces = s.faces + (s.faceCount - m);
    for (uint32_t f = 0; f < m; ++f) {
        uint32_t a = cursorU16(faceList), b = cursorU16(faceList), c = cursorU16(faceList);
        cursorU16(faceList);  // flags
        faces[f] = {a + base, b + base, c + base};
    }
}

MeshFault walkFile(const uint8_t* data, uint32_t size) {
    ByteCursor file = makeCursor(data, size);
    Chunk main;
    if (!nextChunk(file, main) || main.id != mainChunkId) return MeshFault::unreadable;
    Chunk editor;
    if (!findChunk(main.contents, editorChunkId, editor)) return MeshFault::unreadable;
    Chunk object;
    while (findChunk(editor.contents, namedObjectId, object)) readNamedObject(object.contents);
    return MeshFault::none;
}

}  // namespace

MeshFault read3dsSource(const uint8_t* data, uint32_t size) {
    sourceMesh.vertexCount = 0;
    sourceMesh.faceCount = 0;
    MeshFault fault = walkFile(data, size);
    if (fault != MeshFault::none) sourceMesh.vertexCount = sourceMesh.faceCount = 0;
    return fault;
}

MeshFault read3dsObject(const uint8_t* data, uint32_t size) {
    MeshFault fault = read3dsSource(data, size);
    MeshFit fit;
    MeshFault fitFault = fitSourceMesh(MeshFitRules{false}, fit);
    return fault != MeshFault::none ? fault : fitFault;
}
