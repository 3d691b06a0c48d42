/*
 * Loads an object from bytes in memory, choosing the reader by content. Data that is not ASC goes
 * to the 3DS reader; ASC data goes to the ASC reader and, if that fails and an importer is
 * available, to an import library running in a child process that sends its mesh back through a
 * pipe. Meshes from the 3DS reader and the importer are fitted before the final check. The
 * ObjectLoad record gathers the fault, names and counts on the way, and the describe functions
 * later turn it into text.
 */
#include "shell/load_object.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/child_process.h"

#if KALVORIA_HAVE_ASSIMP
#include <unistd.h>

#include "mesh/import/scene_import.h"
#endif

// Read by the import child: any value but none makes it crash, hang or use up memory before it
// imports, which produces those endings on purpose.
ImportChildTrouble importChildTrouble = ImportChildTrouble::none;

namespace {

// Cuts text that is too long, always terminates it when there is room for a byte, and turns null
// into an empty string.
void copyText(char* to, size_t capacity, const char* from) {
    if (!capacity) return;
    std::snprintf(to, capacity, "%s", from ? from : "");
}

// 69451 -> "69,451".
void groupDigits(uint64_t value, char* text, size_t capacity) {
    // The largest 64-bit value has 20 digits, so 24 bytes hold it with its terminator.
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    size_t at = 0;
    for (int i = 0; i < n && at + 1 < capacity; ++i) {
        // A comma goes in where the digits still to come are a multiple of three: 69451 has five,
        // so it falls before index 2, with three left. The test on i keeps 451 from starting with
        // one, and the capacity test leaves room for the comma, a digit and the terminator.
        if (i > 0 && (n - i) % 3 == 0 && at + 2 < capacity) text[at++] = ',';
        text[at++] = digits[i];
    }
    if (capacity) text[at < capacity ? at : capacity - 1] = 0;
}

#if KALVORIA_HAVE_ASSIMP

// Borrows its pointers, so the bytes and the extension must outlive the child's run.
struct ImportJob {
    const uint8_t* data;
    uint32_t size;
    const char* extension;
};

bool writeToPipe(void* context, const void* bytes, uint32_t n) {
    return writeToParent(*static_cast<int*>(context), bytes, n);
}

void runImportChild(void* context, int writeFd) {
    const ImportJob& job = *static_cast<const ImportJob*>(context);
    switch (importChildTrouble) {
        case ImportChildTrouble::none: break;
        case ImportChildTrouble::crash: std::raise(SIGSEGV); break;
        case ImportChildTrouble::hang:
            // pause() returns after a handled signal, hence the loop around it.
            for (;;) pause();
        case ImportChildTrouble::exhaustMemory:
            for (;;) {
                char* block = new char[1 << 26];
                // Writing to the block makes the system back it with real memory; allocating alone
                // might only reserve addresses.
                std::memset(block, 1, 1 << 26);
            }
    }
    // The sink keeps the address of this function's own parameter, so it must not be used after
    // the return.
    TransferSink sink{writeToPipe, &writeFd};
    importSceneMessage(job.data, job.size, job.extension, sink);
}

bool readFromPipe(void* context, void* bytes, uint32_t n) {
    return readFromChild(*static_cast<ChildRun*>(context), bytes, n);
}

// Why the child gave no answer, in words.
ImportTrouble describeChildEnd(const ChildOutcome& outcome, const ImportLimits& limits, char* text, size_t capacity) {
    switch (outcome.end) {
        case ChildEnd::timedOut:
            // Rounds up to whole seconds, so a limit of 1500 ms reads as 2 s and one below a
            // second never as 0.
            std::snprintf(text, capacity, "the importer took longer than %u s and was stopped",
                          unsigned((limits.milliseconds + 999) / 1000));
            return ImportTrouble::timedOut;
        case ChildEnd::crashed:
            std::snprintf(text, capacity, "the importer crashed (signal %d)", outcome.signal);
            return ImportTrouble::crashed;
        case ChildEnd::exited:
            break;
    }
    // A child that ended by itself is told apart only by its exit code: one value is reserved for
    // running out of memory.
    if (outcome.exitCode == childOutOfMemoryExit) {
        std::snprintf(text, capacity, "the importer ran out of memory (limit %llu MiB)",
                      static_cast<unsigned long long>(limits.memoryBytes >> 20));
        return ImportTrouble::outOfMemory;
    }
    std::snprintf(text, capacity, "the importer ended without a mesh (exit code %d)", outcome.exitCode);
    return ImportTrouble::noAnswer;
}

MeshFault importIntoSource(const uint8_t* data, uint32_t size, const char* extension, const ImportLimits& limits,
                           ObjectLoad& load) {
    ImportJob job{data, size, extension};
    ChildRun run{};
    // Emptied first, so that a child that cannot be started does not leave the counts of an
    // earlier load behind.
    sourceMesh.vertexCount = sourceMesh.faceCount = 0;
    if (!startChild(runImportChild, &job, ChildLimits{limits.milliseconds, limits.memoryBytes}, run)) {
        copyText(load.reason, sizeof load.reason, "the importer could not be started");
        return MeshFault::unreadable;
    }
    TransferSource source{readFromPipe, &run};
    // The message is read before the child is waited for: a child with more to send than the pipe
    // holds blocks until someone reads, and waiting first could then stall both sides.
    TransferReport report = readTransferMessage(source);
    const ChildOutcome outcome = finishChild(run);
    // The names are copied even from a damaged message, since loadObjectBytes looks at formatName
    // to choose which fault to return.
    copyText(load.formatName, sizeof load.formatName, report.formatName);
    copyText(load.importer, sizeof load.importer, report.importer);
    // A broken message says nothing about its cause, so the reason comes from how the child ended.
    if (report.damaged) {
        load.trouble = describeChildEnd(outcome, limits, load.reason, sizeof load.reason);
        return MeshFault::unreadable;
    }
    copyText(load.reason, sizeof load.reason, report.reason);
    // No fit follows a fault, so the counts that describeRefusal prints must be taken from the
    // report here.
    if (report.fault != MeshFault::none) {
        load.fit.vertices = report.vertices;
        load.fit.faces = report.faces;
    }
    return report.fault;
}

#endif

}  // namespace

const char* pathExtension(const char* path) {
    if (!path) return "";
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    // A dot before the last separator belongs to a folder: "a.b/model" has no extension,
    // "a.b/model.obj" gives "obj". The result points into path and lives no longer than it does.
    if (!dot || (slash && dot < slash) || (backslash && dot < backslash)) return "";
    return dot + 1;
}

bool importerAvailable() {
#if KALVORIA_HAVE_ASSIMP
    return childProcessesAvailable();
#else
    return false;
#endif
}

const char* importerName() {
#if KALVORIA_HAVE_ASSIMP
    return importLibraryName();
#else
    return "";
#endif
}

uint32_t importFormats(const ImportFormat** formats) {
#if KALVORIA_HAVE_ASSIMP
    // Formats are listed only where a child can be started, as the import depends on one.
    if (importerAvailable()) return listImportFormats(formats);
#endif
    *formats = nullptr;
    return 0;
}

ObjectLoad loadObjectBytes(const uint8_t* data, uint32_t size, const char* extension, const LoadRules& rules) {
    ObjectLoad load{};
    const MeshFitRules fitRules{rules.simplify};
    if (!objectDataIsAsc(data, size)) {
        load.format = ObjectFormat::threeDs;
        copyText(load.formatName, sizeof load.formatName, "3DS");
        copyText(load.importer, sizeof load.importer, "own 3DS reader");
        load.fault = read3dsSource(data, size);
        // The fit runs even after a reader fault, but its own fault counts only if the reader
        // reported none.
        const MeshFault fitFault = fitSourceMesh(fitRules, load.fit);
        if (load.fault == MeshFault::none) load.fault = fitFault;
        if (load.fault == MeshFault::none) load.fault = checkMesh();
        return load;
    }
    load.format = ObjectFormat::asc;
    copyText(load.formatName, sizeof load.formatName, "ASC");
    copyText(load.importer, sizeof load.importer, "own ASC reader");
    load.fault = readAscObject(data, size);
    if (load.fault == MeshFault::none) load.fault = checkMesh();
    // A mesh that was read but refused by checkMesh gets here with a fault too, and so also goes
    // on to the importer.
    if (load.fault == MeshFault::none || !importerAvailable()) return load;
#if KALVORIA_HAVE_ASSIMP
    // Not an ASC text our reader can draw: the importer's turn.
    const MeshFault ascFault = load.fault;
    // A separate record keeps the ASC result whole, in case it is the one to return.
    ObjectLoad imported{};
    imported.format = ObjectFormat::imported;
    imported.fault = importIntoSource(data, size, extension, rules.limits, imported);
    if (imported.fault == MeshFault::none) imported.fault = fitSourceMesh(fitRules, imported.fit);
    if (imported.fault == MeshFault::none) imported.fault = checkMesh();
    // A text that has the ASC reader's count line is an ASC file gone wrong
    // when the importer cannot read it either: its own fault says more.
    const bool looksLikeAsc = ascFault != MeshFault::unreadable;
    // The ASC fault wins only if the importer failed as well and could not name a format; once it
    // has named one, its own fault is returned.
    if (imported.fault != MeshFault::none && looksLikeAsc && !imported.formatName[0]) return load;
    return imported;
#else
    (void)extension;
    return load;
#endif
}

// The old counts come from the load record but the new ones from the global mesh store, so call
// this before another load replaces the mesh.
void describeFit(const ObjectLoad& load, char* text, size_t capacity) {
    char from[32], to[32];
    switch (load.fit.kind) {
        case MeshFitKind::asRead:
            copyText(text, capacity, "");
            return;
        case MeshFitKind::welded:
            groupDigits(load.fit.vertices, from, sizeof from);
            groupDigits(meshStore.vertexCount, to, sizeof to);
            std::snprintf(text, capacity, "welded from %s to %s vertices", from, to);
            return;
        case MeshFitKind::simplified:
            groupDigits(load.fit.faces, from, sizeof from);
            groupDigits(meshStore.faceCount, to, sizeof to);
            std::snprintf(text, capacity, "simplified from %s to %s faces", from, to);
            return;
    }
}

void describeRefusal(const ObjectLoad& load, char* text, size_t capacity) {
    const MeshFault f = load.fault;
    const char* what = describeMeshFault(f);
    // Size faults come first, even when a reason is set, because the counts tell the user how far
    // the mesh is over.
    if (f == MeshFault::tooManyVertices || f == MeshFault::tooManyFaces || f == MeshFault::tooLarge) {
        char vertices[32], faces[32];
        groupDigits(load.fit.vertices, vertices, sizeof vertices);
        groupDigits(load.fit.faces, faces, sizeof faces);
        std::snprintf(text, capacity, "%s: %s vertices, %s faces", what, vertices, faces);
    } else if (load.reason[0]) {
        // Printed through "%s" so that a percent sign in the reason is not taken for a format.
        std::snprintf(text, capacity, "%s", load.reason);
    } else {
        std::snprintf(text, capacity, "%s", what);
    }
}
