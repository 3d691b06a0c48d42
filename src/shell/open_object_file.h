// Choosing and reading the object file at start, and parsing it into the mesh.
#pragma once

#include "mesh/object_reader.h"
#include "shell/load_object.h"

// Reads the whole file (`path`, or the one chosen in the open-file dialog when
// path is null) into `objectFile` and decides its format from the first two
// bytes. False when the program must end: the dialog was cancelled or is not
// available (said on the way), or the file could not be read (refused, below).
bool openObjectFile(const char* path);

// The verdict of parsing `objectFile` (loadObjectSource(0) at start-up):
// true for a drawable mesh; otherwise the file is refused, below, and false.
bool acceptObjectFile(MeshFault fault);
// Parses `objectFile` into the mesh store and checks that the mesh can be
// drawn, as acceptObjectFile tells (the mesh is not prepared).
bool parseObjectFile();

// Source 0's mesh from `objectFile` into the store, not prepared: read by the
// reader that claims the bytes (loadObjectBytes, with objectLoadRules), or
// the mesh an import of the same file gave before. The verdict; how it was
// read is lastObjectLoad(). acceptObjectFile refuses with its reason.
MeshFault loadObjectFileMesh();
// `objectFile` holds other bytes now: forget what the last ones gave.
void forgetObjectFileMesh();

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
