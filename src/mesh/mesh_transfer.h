// The message in which an import, run in a child process, hands its merged
// mesh back to the program, and the bounded reading of it into `sourceMesh`.
//
// Little-endian 32-bit words throughout:
//   magic "KVM1", status (0: a mesh, 1: refused),
//   status 0: format name (16 bytes) and importer name (96 bytes), each
//             zero-padded and zero-terminated; vertex count n, face count m
//             (each at most the source capacity); n x (x, y, z) floats;
//             m x (a, b, c) indices; the end word "KVM$".
//   status 1: fault (a MeshFault), vertex and face totals as counted (for a
//             mesh too large to send), reason (256 bytes, zero-terminated).
// The reader never trusts the writer: a count past the capacity, a name
// without its terminator, a short message or a missing end word is refused
// as damaged, and nothing is stored beyond the capacities.
#pragma once
#include <cstdint>

#include "mesh/object_reader.h"

constexpr uint32_t transferMagic = 0x314D564Bu;   // "KVM1"
constexpr uint32_t transferEndMagic = 0x244D564Bu;   // "KVM$"
constexpr uint32_t transferNameBytes = 16;
constexpr uint32_t transferImporterBytes = 96;
constexpr uint32_t transferReasonBytes = 256;

// One of the importer's readers, for the open-file dialog and --help: a
// short name and its extensions as patterns ("*.obj" or "*.gltf;*.glb").
struct ImportFormat {
    const char* name;
    const char* patterns;
};

// Where the message goes: `write` takes all n bytes or fails.
struct TransferSink {
    bool (*write)(void* context, const void* bytes, uint32_t n);
    void* context;
};

// Where it comes from: `read` fills all n bytes or fails (end, damage, time).
struct TransferSource {
    bool (*read)(void* context, void* bytes, uint32_t n);
    void* context;
};

// What the message said besides the mesh.
struct TransferReport {
    MeshFault fault;             // none: the mesh is in sourceMesh
    bool damaged;                // the message itself was short or malformed
    uint32_t vertices, faces;    // as sent (or counted, for a refusal)
    char formatName[transferNameBytes];
    char importer[transferImporterBytes];
    char reason[transferReasonBytes];
};

// A mesh message from these arrays; false when the sink fails.
bool writeMeshMessage(TransferSink& sink, const char* formatName, const char* importer, const Float3* vertices,
                      uint32_t vertexCount, const SourceFace* faces, uint32_t faceCount);
// A refusal; counts as far as known.
bool writeRefusalMessage(TransferSink& sink, MeshFault fault, uint32_t vertices, uint32_t faces, const char* reason);

// Reads one message. A mesh goes into sourceMesh (its counts set); anything
// else leaves sourceMesh empty and says why in the report.
TransferReport readTransferMessage(TransferSource& source);
