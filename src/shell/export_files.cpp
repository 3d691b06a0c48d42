#include "shell/export_files.h"

#include "mesh/object_export.h"
#include "platform/platform.h"

void writeExportFiles() {
    const PlatformBackend& p = platform();
    ByteSink asc = makeSink(exportBuffer, exportBufferBytes);
    if (exportAsc(asc)) p.writeWholeFile("object.asc", asc.data, asc.length);
    ByteSink threeDs = makeSink(exportBuffer, exportBufferBytes);
    if (export3ds(threeDs)) p.writeWholeFile("object.3ds", threeDs.data, threeDs.length);
}
