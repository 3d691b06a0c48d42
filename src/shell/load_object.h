// An object file's bytes into the mesh store, by whichever reader claims
// them: our 3DS reader for a file that begins with the 3DS main chunk, our
// ASC reader for a text it reads a drawable mesh from, and otherwise (where
// the build has it) the importer, which runs in a child process with a time
// and a memory limit. A mesh past the 16-bit limits is then welded and
// simplified to fit, unless the rules say no. Every accepted mesh has passed
// checkMesh; it is not yet prepared.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mesh/mesh_transfer.h"
#include "mesh/object_reader.h"

enum class ObjectFormat : uint8_t { threeDs, asc, imported };

struct ImportLimits {
    uint32_t milliseconds;
    uint64_t memoryBytes;
};
constexpr ImportLimits defaultImportLimits = {10000, uint64_t(1) << 30};   // 10 s, 1 GiB

struct LoadRules {
    bool simplify;           // false: --no-simplify
    ImportLimits limits;
};
constexpr LoadRules defaultLoadRules = {true, defaultImportLimits};

// How the import's child ended when it gave no answer.
enum class ImportTrouble : uint8_t { none, crashed, timedOut, outOfMemory, noAnswer };

struct ObjectLoad {
    MeshFault fault;
    ImportTrouble trouble;
    ObjectFormat format;
    MeshFit fit;                                  // counts as read, and how they were made to fit
    char formatName[transferNameBytes];           // "3DS", "ASC", "OBJ", "STL", ...
    char importer[transferImporterBytes];         // who read it
    char reason[transferReasonBytes];             // why an import failed, when the fault alone does not say
};

// `extension` (the file name's, without the dot; may be empty) only helps
// the importer choose among its readers.
ObjectLoad loadObjectBytes(const uint8_t* data, uint32_t size, const char* extension, const LoadRules& rules);

// The extension of a path, without the dot ("" when there is none).
const char* pathExtension(const char* path);

// "simplified from 69,451 to 65,535 faces", "welded from 80,000 to 40,002
// vertices", or "" for a mesh taken as read.
void describeFit(const ObjectLoad& load, char* text, size_t capacity);

// Why a file was refused, for the line after the refusal message: the fault,
// with the counts read where they matter, and the importer's own words.
void describeRefusal(const ObjectLoad& load, char* text, size_t capacity);

// Whether files other than 3DS and ASC can be read in this build, and the
// formats the importer offers (none without it).
bool importerAvailable();
const char* importerName();   // "assimp 5.2.5", or "" without one
uint32_t importFormats(const ImportFormat** formats);

// Tests only: makes the import's child crash, hang or exhaust its memory
// before it reads anything, to show that the program survives each.
enum class ImportChildTrouble : uint8_t { none, crash, hang, exhaustMemory };
extern ImportChildTrouble importChildTrouble;
