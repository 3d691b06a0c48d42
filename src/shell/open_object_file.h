// Choosing and reading the object file at start, and parsing it into the mesh.
#pragma once

// Reads the whole file (`path`, or the one chosen in the open-file dialog when
// path is null) into `objectFile` and decides its format from the first two
// bytes. False when the program must end: the dialog was cancelled or is not
// available (said on the way), or the file could not be read (refused, below).
bool openObjectFile(const char* path);

// Parses `objectFile` into the mesh store with the reader its format calls for
// and checks that the mesh can be drawn. False (the mesh is then unusable)
// for a file that yields no drawable mesh.
bool parseObjectFile();

// A refused file shows objectFileErrorText and then, on standard error, a
// line "PATH: REASON". The reason of the last refusal: "no such file", "is
// a directory", "permission denied", "the file is empty", or what the
// reader found wrong. Empty before any refusal.
const char* objectFileRefusal();
