// Choosing and reading the object file at start, and parsing it into the mesh.
#pragma once

#include "shell/load_object.h"

// Reads the whole file (`path`, or the one chosen in the open-file dialog when
// path is null) into `objectFile` and decides its format from the first two
// bytes. False when the program must end: the dialog was cancelled or is not
// available (said on the way), or the file could not be read (refused, below).
bool openObjectFile(const char* path);

// Parses `objectFile` into the mesh store with the reader its format calls for
// and checks that the mesh can be drawn. False (the mesh is then unusable)
// for a file that yields no drawable mesh.
bool parseObjectFile();

// The open-file dialog's filters: "All meshes" (every name a reader claims),
// "3DS", "ASC", each of the importer's formats, and all files.
void setObjectFileFilters();

// A refused file shows objectFileErrorText and then, on standard error, a
// line "PATH: REASON". The reason of the last refusal: "no such file", "is
// a directory", "permission denied", "the file is empty", or what the
// reader found wrong. Empty before any refusal.
const char* objectFileRefusal();

// How the last file given to openObjectFile was read (format, importer, how
// it was made to fit).
const ObjectLoad& lastObjectLoad();

// Whether parseObjectFile says on standard output that a mesh was simplified
// (--info says it in its own place).
extern bool tellSimplification;
