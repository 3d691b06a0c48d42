// ASC reader: a forward scan for marker words and letters, reading the
// numbers that follow them, in the order an ASC export writes them. Only the
// first object of a file is read.
//
// Every search is bounded by the data: a marker, digit or letter that is not
// there before the end makes the file unreadable, so a missing marker or a
// count larger than the lines that follow is refused rather than read past.
// Counts of 0 or above 65,535 and indices above 65,535 are refused here
// (stored in 16 bits they would wrap); an index at or beyond vertexCount is
// left to checkMesh.
#include <cstring>
#include <limits>

#include "mesh/byte_cursor.h"
#include "mesh/object_reader.h"

namespace {

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Moves to the next occurrence of `text` at or after the cursor; false at the end.
bool findText(ByteCursor& c, const char* text) {
    uint32_t n = static_cast<uint32_t>(std::strlen(text));
    while (cursorRemaining(c) >= n) {
        if (std::memcmp(c.data + c.pos, text, n) == 0) return true;
        ++c.pos;
    }
    c.pos = c.end;
    return false;
}

// Finds `text` and moves just past it.
bool passText(ByteCursor& c, const char* text) {
    return findText(c, text) && cursorSkip(c, static_cast<uint32_t>(std::strlen(text)));
}

// Moves to the next byte for which `wanted` holds; false at the end.
template <typename Predicate>
bool findByte(ByteCursor& c, Predicate wanted) {
    for (; c.pos < c.end; ++c.pos)
        if (wanted(c.data[c.pos])) return true;
    return false;
}

bool findDigit(ByteCursor& c) { return findByte(c, isDigit); }

// The run of digits at the cursor (which is on a digit). Values beyond 32 bits
// saturate: every such value is refused by the callers anyway.
uint32_t readUnsigned(ByteCursor& c) {
    uint64_t value = 0;
    while (c.pos < c.end && isDigit(c.data[c.pos])) {
        value = value * 10 + (c.data[c.pos] - '0');
        if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
        ++c.pos;
    }
    return static_cast<uint32_t>(value);
}

// Finds the next digit and reads the number there.
bool readNextUnsigned(ByteCursor& c, uint32_t& value) {
    if (!findDigit(c)) return false;
    value = readUnsigned(c);
    return true;
}

// Optional '-', digits, optional '.' and digits; no exponent. The integer part
// is accumulated as value * 10 + digit; up to seven fraction digits, the k-th
// divided by 10^k, are added one at a time, and any further digits are
// skipped. All of it is done in double and only the result is rounded to
// float, so a coordinate of up to seven decimals reads as the float nearest
// to it. A value beyond the float range (a very long integer part) becomes
// infinite, which checkMesh refuses.
float readCoordinate(ByteCursor& c) {
    static constexpr double powersOfTen[8] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    auto at = [&](uint8_t ch) { return c.pos < c.end && c.data[c.pos] == ch; };
    bool negative = at('-');
    if (negative) ++c.pos;
    double value = 0.0;
    while (c.pos < c.end && isDigit(c.data[c.pos])) {
        value = value * 10.0 + (c.data[c.pos] - '0');
        ++c.pos;
    }
    if (at('.')) {
        ++c.pos;
        for (uint32_t k = 1; c.pos < c.end && isDigit(c.data[c.pos]); ++c.pos) {
            if (k > 7) continue;
            value += (c.data[c.pos] - '0') / powersOfTen[k];
            ++k;
        }
    }
    // From half a unit above the largest float on, the nearest float is infinity.
    float result = value < 0x1.ffffffp127 ? static_cast<float>(value) : std::numeric_limits<float>::infinity();
    return negative ? -result : result;
}

bool startsCoordinate(uint8_t ch) { return ch == '.' || ch == '-' || isDigit(ch); }

// Letter X, Y or Z, then the coordinate at the first '.', '-' or digit after it.
bool readLabelledCoordinate(ByteCursor& c, uint8_t letter, float& value) {
    if (!findByte(c, [letter](uint8_t ch) { return ch == letter; })) return false;
    ++c.pos;
    if (!findByte(c, startsCoordinate)) return false;
    value = readCoordinate(c);
    return true;
}

MeshFault scanText(const uint8_t* data, uint32_t size, uint32_t& vertexTotal, uint32_t& faceTotal) {
    ByteCursor c = makeCursor(data, size);
    uint32_t vertexCount, faceCount;
    if (!passText(c, "Vertices") || !readNextUnsigned(c, vertexCount)) return MeshFault::unreadable;
    if (!passText(c, "Face") || !readNextUnsigned(c, faceCount)) return MeshFault::unreadable;
    if (vertexCount == 0) return MeshFault::tooFewVertices;
    if (vertexCount > maxMeshVertices) return MeshFault::tooManyVertices;
    if (faceCount == 0) return MeshFault::noFaces;
    if (faceCount > maxMeshFaces) return MeshFault::tooManyFaces;

    if (!passText(c, "Vert")) return MeshFault::unreadable;  // the vertex-list header
    for (uint32_t i = 0; i < vertexCount; ++i) {
        Float3& v = meshStore.vertices[i];
        if (!passText(c, "Vert") || !readLabelledCoordinate(c, 'X', v.x) || !readLabelledCoordinate(c, 'Y', v.y) ||
            !readLabelledCoordinate(c, 'Z', v.z))
            return MeshFault::unreadable;
    }

    if (!passText(c, "Face")) return MeshFault::unreadable;  // the face-list header
    for (uint32_t f = 0; f < faceCount; ++f) {
        // "Face", the face's own number (not used), then three indices. The
        // search for the first index skips the character after the number's
        // last digit; the searches for the second and third skip the two
        // characters after the previous index's last digit (a blank and the
        // label letter B or C).
        if (!passText(c, "Face") || !findDigit(c)) return MeshFault::unreadable;
        readUnsigned(c);
        uint32_t skip = 1;
        uint32_t index[3];
        for (uint32_t& k : index) {
            if (!cursorSkip(c, skip) || !readNextUnsigned(c, k)) return MeshFault::unreadable;
            if (k > 0xFFFF) return MeshFault::indexOutOfRange;
            skip = 2;
        }
        meshStore.faces[f] = {static_cast<uint16_t>(index[0]), static_cast<uint16_t>(index[1]),
                              static_cast<uint16_t>(index[2])};
    }
    vertexTotal = vertexCount;
    faceTotal = faceCount;
    return MeshFault::none;
}

}  // namespace

MeshFault readAscObject(const uint8_t* data, uint32_t size) {
    uint32_t vertexTotal = 0, faceTotal = 0;
    MeshFault fault = scanText(data, size, vertexTotal, faceTotal);
    meshStore.vertexCount = static_cast<uint16_t>(vertexTotal);
    meshStore.faceCount = static_cast<uint16_t>(faceTotal);
    writeVertexEndMarker();
    writeFaceEndMarker();
    return fault;
}

uint32_t countAscObjects(const uint8_t* data, uint32_t size) {
    ByteCursor c = makeCursor(data, size);
    uint32_t objects = 0;
    while (passText(c, "Vertices")) ++objects;
    return objects;
}
