#include "shell/open_object_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/object_reader.h"
#include "platform/platform.h"
#include "shell/object_file.h"

bool tellSimplification = true;

namespace {
constexpr size_t maxPath = 260;

// The file last given to openObjectFile, for the line under the message.
char openedPath[maxPath + 1];
const char* refusal = "";
// The reason of a refused load, composed here (the others are fixed texts).
char loadRefusal[transferReasonBytes + 64];
ObjectLoad lastLoad;

// The mesh an imported file gave at start. Source 0 takes it again from
// here: the import runs in a child process against a time limit, and must
// not be able to fail the second time where it succeeded the first.
struct AcceptedImport {
    bool held;
    uint16_t vertexCount, faceCount;
    Float3 vertices[maxMeshVertices];
    Face faces[maxMeshFaces];
};
AcceptedImport acceptedImport;
// The simplification is told once per file, not at every return to source 0.
bool fitTold;

// The message box, then on standard error the path and the reason, which
// the box's fixed text does not give.
void refuse(const char* reason) {
    refusal = reason;
    platform().messageBox(objectFileErrorText, false);
    std::fprintf(stderr, "%s: %s\n", openedPath, reason);
}

void keepImport() {
    AcceptedImport& a = acceptedImport;
    a.vertexCount = meshStore.vertexCount;
    a.faceCount = meshStore.faceCount;
    std::memcpy(a.vertices, meshStore.vertices, sizeof(Float3) * a.vertexCount);
    std::memcpy(a.faces, meshStore.faces, sizeof(Face) * a.faceCount);
    a.held = true;
}

void restoreImport() {
    const AcceptedImport& a = acceptedImport;
    meshStore.vertexCount = a.vertexCount;
    meshStore.faceCount = a.faceCount;
    std::memcpy(meshStore.vertices, a.vertices, sizeof(Float3) * a.vertexCount);
    std::memcpy(meshStore.faces, a.faces, sizeof(Face) * a.faceCount);
    writeVertexEndMarker();
    writeFaceEndMarker();
}

}  // namespace

const char* objectFileRefusal() { return refusal; }

const ObjectLoad& lastObjectLoad() { return lastLoad; }

void setObjectFileFilters() {
    static std::vector<FileFilter> filters;
    static std::string allMeshes;
    if (filters.empty()) {
        const ImportFormat* formats = nullptr;
        const uint32_t n = importFormats(&formats);
        allMeshes = "*.3ds;*.asc";
        for (uint32_t i = 0; i < n; ++i) allMeshes += std::string(";") + formats[i].patterns;
        filters.push_back({"All meshes", allMeshes.c_str()});
        filters.push_back({"3DS", "*.3ds"});
        filters.push_back({"ASC", "*.asc"});
        for (uint32_t i = 0; i < n; ++i) filters.push_back({formats[i].name, formats[i].patterns});
        filters.push_back({"All files (*.*)", "*.*"});
    }
    setOpenFileFilters(filters.data(), static_cast<uint32_t>(filters.size()));
}

bool openObjectFile(const char* path) {
    const PlatformBackend& p = platform();
    static char chosen[maxPath];
    if (!path) {
        chosen[0] = 0;
        setObjectFileFilters();
        switch (p.openFileDialog(chosen, sizeof chosen)) {
            case FileDialogResult::chosen:
                path = chosen;
                break;
            case FileDialogResult::cancelled:
                return false;
            case FileDialogResult::unavailable:
                p.messageBox("No file dialog is available here. Give the object file on the command line: kalvoria FILE",
                             false);
                return false;
        }
    }
    std::snprintf(openedPath, sizeof openedPath, "%s", path);
    forgetObjectFileMesh();
    if (!p.readWholeFile(path, &objectFile.data, &objectFile.size)) {
        objectFile = {nullptr, 0, false, {}};
        refuse(fileErrorText());
        return false;
    }
    // A file of fewer than two bytes has no format word and no mesh.
    if (objectFile.size < 2) {
        refuse(objectFile.size == 0 ? "the file is empty" : "one byte, too short for any object file");
        return false;
    }
    objectFile.isAsc = objectDataIsAsc(objectFile.data, objectFile.size);
    const char* extension = pathExtension(path);
    if (std::strlen(extension) >= sizeof objectFile.extension) extension = "";
    std::snprintf(objectFile.extension, sizeof objectFile.extension, "%s", extension);
    p.requestRepaint();
    return true;
}

MeshFault loadObjectFileMesh() {
    if (acceptedImport.held) {
        restoreImport();
        return MeshFault::none;
    }
    lastLoad = loadObjectBytes(objectFile.data, objectFile.size, objectFile.extension, objectLoadRules);
    if (lastLoad.fault == MeshFault::none && lastLoad.format == ObjectFormat::imported) keepImport();
    return lastLoad.fault;
}

void forgetObjectFileMesh() {
    acceptedImport.held = false;
    fitTold = false;
    lastLoad = {};
}

bool parseObjectFile() { return acceptObjectFile(loadObjectFileMesh()); }

bool acceptObjectFile(MeshFault fault) {
    if (fault != MeshFault::none) {
        // The load's own account where it is this refusal's (with the counts
        // or the importer's words), else the fault alone.
        if (lastLoad.fault == fault)
            describeRefusal(lastLoad, loadRefusal, sizeof loadRefusal);
        else
            std::snprintf(loadRefusal, sizeof loadRefusal, "%s", describeMeshFault(fault));
        refuse(loadRefusal);
        return false;
    }
    char line[64];
    describeFit(lastLoad, line, sizeof line);
    if (line[0] && !fitTold && tellSimplification) {
        fitTold = true;
        std::printf("%s\n", line);
        std::fflush(stdout);
    }
    return true;
}
