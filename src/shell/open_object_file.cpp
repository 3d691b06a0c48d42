#include "shell/open_object_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/object_reader.h"
#include "platform/platform.h"
#include "shell/object_file.h"

namespace {
constexpr size_t maxPath = 260;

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

void refuse() { platform().messageBox(objectFileErrorText, false); }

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
    acceptedImport.held = false;
    fitTold = false;
    if (!p.readWholeFile(path, &objectFile.data, &objectFile.size)) {
        objectFile = {nullptr, 0, false, {}};
        refuse();
        return false;
    }
    // A file of fewer than two bytes has no format word and no mesh.
    if (objectFile.size < 2) {
        refuse();
        return false;
    }
    objectFile.isAsc = objectDataIsAsc(objectFile.data, objectFile.size);
    const char* extension = pathExtension(path);
    if (std::strlen(extension) >= sizeof objectFile.extension) extension = "";
    std::snprintf(objectFile.extension, sizeof objectFile.extension, "%s", extension);
    p.requestRepaint();
    return true;
}

bool parseObjectFile() {
    if (acceptedImport.held) {
        restoreImport();
        return true;
    }
    const ObjectLoad load = loadObjectBytes(objectFile.data, objectFile.size, objectFile.extension, objectLoadRules);
    char line[transferReasonBytes + 64];
    if (load.fault != MeshFault::none) {
        refuse();
        // The reason, on the line after the message where there is a console.
        describeRefusal(load, line, sizeof line);
        std::fprintf(stderr, "(%s)\n", line);
        return false;
    }
    describeFit(load, line, sizeof line);
    if (line[0] && !fitTold) {
        fitTold = true;
        std::printf("%s\n", line);
        std::fflush(stdout);
    }
    if (load.format == ObjectFormat::imported) keepImport();
    return true;
}
