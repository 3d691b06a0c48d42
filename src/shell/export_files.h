// F8: the pose on screen written as "object.asc", then "object.3ds", in the
// current directory. A file that cannot be written is skipped silently.
#pragma once

void writeExportFiles();
