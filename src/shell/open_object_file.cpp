#include "shell/open_object_file.h"

#include <cstdio>

#include "mesh/object_reader.h"
#include "platform/platform.h"
#include "shell/object_file.h"

namespace {
constexpr size_t maxPath = 260;

// The file last given to openObjectFile, for the line under the message.
char openedPath[maxPath + 1];
const char* refusal = "";

// The message box, then on standard error the path and the reason, which
// the box's fixed text does not give.
void refuse(const char* reason) {
    refusal = reason;
    platform().messageBox(objectFileErrorText, false);
    std::fprintf(stderr, "%s: %s\n", openedPath, reason);
}
}  // namespace

const char* objectFileRefusal() { return refusal; }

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
    std::snprintf(openedPath, sizeof openedPath, "%s", path);
    if (!p.readWholeFile(path, &objectFile.data, &objectFile.size)) {
        objectFile = {nullptr, 0, false};
        refuse(fileErrorText());
        return false;
    }
    // A file of fewer than two bytes has no format word and no mesh.
    if (objectFile.size < 2) {
        refuse(objectFile.size == 0 ? "the file is empty" : "one byte, too short for any object file");
        return false;
    }
    objectFile.isAsc = objectDataIsAsc(objectFile.data, objectFile.size);
    p.requestRepaint();
    return true;
}

bool parseObjectFile() { return acceptObjectFile(readObjectFile(objectFile.data, objectFile.size)); }

bool acceptObjectFile(MeshFault fault) {
    if (fault != MeshFault::none) {
        refuse(describeMeshFault(fault));
        return false;
    }
    return true;
}
