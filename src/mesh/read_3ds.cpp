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

struct Reader {
    uint32_t vertexTotal;
    uint32_t faceTotal;
};

// One named object. Returns a fault only for what makes the whole file
// unusable: totals beyond the 16-bit counts, or a shifted index that would
// wrap past 16 bits onto some other vertex.
MeshFault readNamedObject(Reader& r, ByteCursor object) {
    // The name, up to and including its terminating zero.
    uint8_t ch = 1;
    while (ch != 0 && !object.overrun) ch = cursorU8(object);
    if (object.overrun) return MeshFault::none;

    Chunk mesh;
    if (!findChunk(object, triangleMeshId, mesh)) return MeshFault::none;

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
    if (!haveVertices || !haveFaces) return MeshFault::none;

    uint32_t n = cursorU16(vertexList);
    if (vertexList.overrun || cursorRemaining(vertexList) / vertexRecordBytes < n) return MeshFault::none;
    uint32_t m = cursorU16(faceList);
    if (faceList.overrun || cursorRemaining(faceList) / faceRecordBytes < m) return MeshFault::none;
    if (n == 0 || m == 0) return MeshFault::none;
    if (r.vertexTotal + n > maxMeshVertices) return MeshFault::tooManyVertices;
    if (r.faceTotal + m > maxMeshFaces) return MeshFault::tooManyFaces;

    Float3* vertices = meshStore.vertices + r.vertexTotal;
    for (uint32_t i = 0; i < n; ++i) {
        vertices[i].x = cursorF32(vertexList);
        vertices[i].y = cursorF32(vertexList);
        vertices[i].z = cursorF32(vertexList);
    }
    // The index base is the number of vertices of the objects before this one.
    uint32_t base = r.vertexTotal;
    Face* faces = meshStore.faces + r.faceTotal;
    for (uint32_t f = 0; f < m; ++f) {
        uint32_t a = cursorU16(faceList) + base;
        uint32_t b = cursorU16(faceList) + base;
        uint32_t c = cursorU16(faceList) + base;
        cursorU16(faceList);  // flags
        if (a > 0xFFFF || b > 0xFFFF || c > 0xFFFF) return MeshFault::indexOutOfRange;
        faces[f] = {static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c)};
    }
    r.vertexTotal += n;
    r.faceTotal += m;
    return MeshFault::none;
}

MeshFault walkFile(Reader& r, const uint8_t* data, uint32_t size) {
    ByteCursor file = makeCursor(data, size);
    Chunk main;
    if (!nextChunk(file, main) || main.id != mainChunkId) return MeshFault::unreadable;
    Chunk editor;
    if (!findChunk(main.contents, editorChunkId, editor)) return MeshFault::unreadable;
    Chunk object;
    while (findChunk(editor.contents, namedObjectId, object)) {
        MeshFault fault = readNamedObject(r, object.contents);
        if (fault != MeshFault::none) return fault;
    }
    return MeshFault::none;
}

}  // namespace

MeshFault read3dsObject(const uint8_t* data, uint32_t size) {
    Reader r{0, 0};
    MeshFault fault = walkFile(r, data, size);
    if (fault != MeshFault::none) r = {0, 0};
    meshStore.vertexCount = static_cast<uint16_t>(r.vertexTotal);
    meshStore.faceCount = static_cast<uint16_t>(r.faceTotal);
    writeVertexEndMarker();
    writeFaceEndMarker();
    return fault;
}
