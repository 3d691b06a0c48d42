/*
 * Turns the current mesh into two files, one exporter after the other, and reports the result in
 * one printed line. Both exports go through the same memory buffer, so the first must reach its
 * file before the second is built.
 */
#include "shell/export_files.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "mesh/object_export.h"
#include "platform/platform.h"

namespace {

struct ExportOutcome {
    std::string path;     // as a user finds it: the current directory's path and the name
    const char* failure;  // null when written
};

// The whole file is built in memory first, so a mesh that overflows the buffer never gets as far
// as writing the file.
ExportOutcome writeExport(const char* name, bool (*exporter)(ByteSink&)) {
    // With an error code the lookup reports failure instead of throwing, and the message then
    // shows the bare name.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    ExportOutcome outcome{error ? std::string(name) : (folder / name).string(), nullptr};
    ByteSink sink = makeSink(exportBuffer, exportBufferBytes);
    if (!exporter(sink))
        outcome.failure = "the mesh does not fit the export buffer";
    else if (!platform().writeWholeFile(name, sink.data, sink.length))
        outcome.failure = fileErrorText();
    return outcome;
}

}  // namespace

void writeExportFiles() {
    const ExportOutcome asc = writeExport("object.asc", exportAsc);
    const ExportOutcome threeDs = writeExport("object.3ds", export3ds);
    if (!asc.failure && !threeDs.failure)
        std::printf("F8: wrote %s and %s\n", asc.path.c_str(), threeDs.path.c_str());
    else if (asc.failure && threeDs.failure)
        std::printf("F8: could not write %s (%s) nor %s (%s)\n", asc.path.c_str(), asc.failure, threeDs.path.c_str(),
                    threeDs.failure);
    else {
        // Exactly one of the two failed here, so the first one's failure settles both roles.
        const ExportOutcome& failed = asc.failure ? asc : threeDs;
        const ExportOutcome& written = asc.failure ? threeDs : asc;
        std::printf("F8: wrote %s; could not write %s (%s)\n", written.path.c_str(), failed.path.c_str(),
                    failed.failure);
    }
    // Flushed so that the line appears at once even when standard output is a pipe or a file.
    std::fflush(stdout);
}
