#include "shell/open_object_file.h"

#include <cstdio>

#include "mesh/object_reader.h"
#include "platform/platform.h"
#include "shell/object_file.h"

namespace {
constexpr size_t maxPath = 260;

void refuse() { platform().messageBox(objectFileErrorText, false); }
}  // namespace

bool openObjectFile(const char* path) {
    const PlatformBackend& p = platform();
    static char chosen[maxPath];
    if (!path) {
        chosen[0] = 0;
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
    if (!p.readWholeFile(path, &objectFile.data, &objectFile.size)) {
        objectFile = {nullptr, 0, false};
        refuse();
        return false;
    }
    // A file of fewer than two bytes has no format word and no mesh.
    if (objectFile.size < 2) {
        refuse();
        return false;
    }
    objectFile.isAsc = objectDataIsAsc(objectFile.data, objectFile.size);
    p.requestRepaint();
    return true;
}

bool parseObjectFile() {
    if (readObjectFile(objectFile.data, objectFile.size) != MeshFault::none) {
        refuse();
        return false;
    }
    return true;
}
