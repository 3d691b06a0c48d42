#include "mesh/mesh_transfer.h"

#include <cstring>

namespace {

// Writes go through a small buffer, so the pipe sees few large writes.
struct BufferedSink {
    TransferSink* sink;
    uint32_t length;
    bool failed;
    uint8_t bytes[65536];
};

// One message at a time is written (by the import's child process).
BufferedSink& startMessage(TransferSink& sink) {
    static BufferedSink b;
    b.sink = &sink;
    b.length = 0;
    b.failed = false;
    return b;
}

void put(BufferedSink& b, const void* data, uint32_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (n > 0 && !b.failed) {
        if (b.length == sizeof b.bytes) {
            b.failed = !b.sink->write(b.sink->context, b.bytes, b.length);
            b.length = 0;
        }
        uint32_t k = sizeof b.bytes - b.length;
        if (k > n) k = n;
        std::memcpy(b.bytes + b.length, p, k);
        b.length += k;
        p += k;
        n -= k;
    }
}

void putWord(BufferedSink& b, uint32_t v) {
    uint8_t w[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    put(b, w, 4);
}

void putFloat(BufferedSink& b, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    putWord(b, bits);
}

// A text in a field of `bytes`, cut to leave its terminator, zero-padded.
void putText(BufferedSink& b, const char* text, uint32_t bytes) {
    char field[transferReasonBytes] = {};
    if (text) std::strncpy(field, text, bytes - 1);
    put(b, field, bytes);
}

bool finish(BufferedSink& b) {
    if (!b.failed && b.length) b.failed = !b.sink->write(b.sink->context, b.bytes, b.length);
    return !b.failed;
}

bool readWord(TransferSource& s, uint32_t& v) {
    uint8_t w[4];
    if (!s.read(s.context, w, 4)) return false;
    v = w[0] | (w[1] << 8) | (w[2] << 16) | (uint32_t(w[3]) << 24);
    return true;
}

// A field of `bytes` that must end in a zero.
bool readText(TransferSource& s, char* field, uint32_t bytes) {
    return s.read(s.context, field, bytes) && std::memchr(field, 0, bytes) != nullptr;
}

// `count` records of three 32-bit words, read in large blocks; `store` takes
// each record's words.
template <typename Store>
bool readRecords(TransferSource& s, uint32_t count, Store store) {
    constexpr uint32_t blockRecords = 4096;
    static uint8_t block[12 * blockRecords];
    for (uint32_t done = 0; done < count;) {
        const uint32_t k = count - done < blockRecords ? count - done : blockRecords;
        if (!s.read(s.context, block, 12 * k)) return false;
        for (uint32_t i = 0; i < k; ++i) {
            uint32_t w[3];
            for (int j = 0; j < 3; ++j) {
                const uint8_t* p = block + 12 * i + 4 * j;
                w[j] = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
            }
            store(done + i, w);
        }
        done += k;
    }
    return true;
}

TransferReport damagedReport() {
    TransferReport r{};
    r.fault = MeshFault::unreadable;
    r.damaged = true;
    return r;
}

}  // namespace

bool writeMeshMessage(TransferSink& sink, const char* formatName, const char* importer, const Float3* vertices,
                      uint32_t vertexCount, const SourceFace* faces, uint32_t faceCount) {
    BufferedSink& b = startMessage(sink);
    putWord(b, transferMagic);
    putWord(b, 0);
    putText(b, formatName, transferNameBytes);
    putText(b, importer, transferImporterBytes);
    putWord(b, vertexCount);
    putWord(b, faceCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        putFloat(b, vertices[i].x);
        putFloat(b, vertices[i].y);
        putFloat(b, vertices[i].z);
    }
    for (uint32_t f = 0; f < faceCount; ++f) {
        putWord(b, faces[f].a);
        putWord(b, faces[f].b);
        putWord(b, faces[f].c);
    }
    putWord(b, transferEndMagic);
    return finish(b);
}

bool writeRefusalMessage(TransferSink& sink, MeshFault fault, uint32_t vertices, uint32_t faces, const char* reason) {
    BufferedSink& b = startMessage(sink);
    putWord(b, transferMagic);
    putWord(b, 1);
    putWord(b, static_cast<uint32_t>(fault));
    putWord(b, vertices);
    putWord(b, faces);
    putText(b, reason, transferReasonBytes);
    return finish(b);
}

TransferReport readTransferMessage(TransferSource& source) {
    sourceMesh.vertexCount = sourceMesh.faceCount = 0;
    uint32_t magic = 0, status = 0;
    if (!readWord(source, magic) || magic != transferMagic || !readWord(source, status)) return damagedReport();
    TransferReport r{};
    if (status == 1) {
        uint32_t fault = 0;
        if (!readWord(source, fault) || !readWord(source, r.vertices) || !readWord(source, r.faces) ||
            !readText(source, r.reason, transferReasonBytes))
            return damagedReport();
        // A refusal must name a fault, and one this program knows.
        if (fault == 0 || fault > static_cast<uint32_t>(MeshFault::tooLarge)) return damagedReport();
        r.fault = static_cast<MeshFault>(fault);
        return r;
    }
    if (status != 0 || !readText(source, r.formatName, transferNameBytes) ||
        !readText(source, r.importer, transferImporterBytes) || !readWord(source, r.vertices) ||
        !readWord(source, r.faces))
        return damagedReport();
    if (r.vertices > sourceVertexCapacity || r.faces > sourceFaceCapacity) return damagedReport();
    uint32_t end = 0;
    auto storeVertex = [](uint32_t i, const uint32_t* w) { std::memcpy(&sourceMesh.vertices[i], w, 12); };
    auto storeFace = [](uint32_t f, const uint32_t* w) { sourceMesh.faces[f] = {w[0], w[1], w[2]}; };
    if (!readRecords(source, r.vertices, storeVertex) || !readRecords(source, r.faces, storeFace) ||
        !readWord(source, end) || end != transferEndMagic)
        return damagedReport();
    sourceMesh.vertexCount = r.vertices;
    sourceMesh.faceCount = r.faces;
    r.fault = MeshFault::none;
    return r;
}
