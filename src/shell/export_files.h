// F8: the pose on screen written as "object.asc", then "object.3ds", in the
// current directory. A file that cannot be written is skipped; one line on
// standard output says which paths were written, or which could not be and why.
#pragma once

void writeExportFiles();
