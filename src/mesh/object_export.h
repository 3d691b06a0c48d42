// The exporters: the current object in its on-screen pose as ASC text and as
// a 3DS file.
//
// Both write meshStore.viewVertices (the last frame's positions: FrameBuffer
// pixels in x and y, depth with its offset in z) and meshStore.faces, for
// vertexCount vertices and faceCount faces, into a ByteSink, and return true
// when the whole file fit. exportBuffer is sized for the largest possible
// mesh in either format, so with it the result is always complete; the shell
// writes sink.data[0 .. sink.length-1] to "object.asc" / "object.3ds" with one
// write (a file that cannot be written is skipped silently).
//
// ASC coordinates: the integer part of |v| truncated, '.', then one to six
// fraction digits of the exact binary value, truncated, stopping early once
// the rest is exactly 0 (0.1f gives 0.100000, 17 gives 17.0). A set sign bit
// (also -0.0) puts '-' in place of the blank just before the number. A
// non-finite value (only a zoom driven past the float range gives one) is
// written as 0.0 with its sign.
#pragma once
#include <cstdint>

#include "mesh/byte_cursor.h"
#include "mesh/mesh_store.h"

// Longest text a coordinate can take: the 39 digits of the largest float's
// integer part and ".0". (A float of 2^23 or more has no fraction; one with a
// fraction has at most 7 integer digits and 6 fraction digits.)
constexpr uint32_t ascCoordinateMaxChars = 39 + 2;
constexpr uint32_t ascNumberMaxChars = 5;  // a 16-bit count or index

uint32_t ascExportMaxBytes(uint32_t vertexCount, uint32_t faceCount);
constexpr uint32_t threeDsExportBytes(uint32_t vertexCount, uint32_t faceCount) {
    return 41 + 12 * vertexCount + 8 * faceCount;
}

// Large enough for either file of a mesh of 65,535 vertices and 65,535 faces.
extern const uint32_t exportBufferBytes;
extern uint8_t exportBuffer[];

// The text of |v| as written into the ASC file, into out (room for
// ascCoordinateMaxChars); returns its length.
uint32_t formatAscCoordinate(float v, char* out);

bool exportAsc(ByteSink& sink);
bool export3ds(ByteSink& sink);
