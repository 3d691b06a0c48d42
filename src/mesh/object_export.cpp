#include "mesh/object_export.h"

#include <cmath>
#include <cstring>

namespace {

// The fixed texts of the ASC file. A label that precedes a coordinate ends
// without its last blank: that place holds ' ' or the coordinate's '-'.
constexpr char headerText[] =
    "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n"
    "Named Object: \"Object01\"\r\n";
constexpr char countsText[] = "Tri-mesh, Vertices:  ";
constexpr char countsFacesText[] = " Faces:  ";
constexpr char countsEndText[] = " \r\n";
constexpr char vertexListText[] = "Vertex list: \r\n";
constexpr char vertexText[] = "Vertex  ";
constexpr char vertexXText[] = ":  X: ";
constexpr char vertexYText[] = " Y: ";
constexpr char vertexZText[] = " Z: ";
constexpr char lineEndText[] = "\r\n";
constexpr char faceListText[] = "Face list: \r\n";
constexpr char faceText[] = "Face ";
constexpr char faceAText[] = ":    A: ";
constexpr char faceBText[] = "  B:  ";
constexpr char faceCText[] = " C: ";
constexpr char faceEndText[] = "  AB:1 BC:1 CA:1  \r\n";
constexpr char materialText[] = "Material:\"r0g0b255a255\"\r\n";

constexpr uint32_t len(const char* s) {
    uint32_t n = 0;
    while (s[n]) ++n;
    return n;
}

constexpr uint32_t vertexLineMaxBytes = len(vertexText) + ascNumberMaxChars + len(vertexXText) +
                                        len(vertexYText) + len(vertexZText) + 3 * (1 + ascCoordinateMaxChars) +
                                        len(lineEndText);
constexpr uint32_t faceLinesMaxBytes = len(faceText) + len(faceAText) + len(faceBText) + len(faceCText) +
                                       4 * ascNumberMaxChars + len(faceEndText) + len(materialText);
constexpr uint32_t ascFixedBytes = len(headerText) + len(countsText) + len(countsFacesText) +
                                   len(countsEndText) + 2 * ascNumberMaxChars + len(vertexListText) +
                                   len(faceListText);

constexpr uint32_t ascMaxBytes(uint32_t v, uint32_t f) {
    return ascFixedBytes + v * vertexLineMaxBytes + f * faceLinesMaxBytes;
}
constexpr uint32_t largestExport = ascMaxBytes(maxMeshVertices, maxMeshFaces) >
                                           threeDsExportBytes(maxMeshVertices, maxMeshFaces)
                                       ? ascMaxBytes(maxMeshVertices, maxMeshFaces)
                                       : threeDsExportBytes(maxMeshVertices, maxMeshFaces);

// Decimal digits of an integer held as base-10^9 limbs, least significant first.
// Five limbs hold 45 digits, more than the 39 of the largest float.
struct BigDecimal {
    uint32_t limb[5];
    uint32_t used;
};

void doubleBig(BigDecimal& b) {
    uint32_t carry = 0;
    for (uint32_t i = 0; i < b.used; ++i) {
        uint32_t v = b.limb[i] * 2 + carry;  // < 2 * 10^9 + 1, fits
        carry = v >= 1000000000u ? 1 : 0;
        b.limb[i] = v - carry * 1000000000u;
    }
    if (carry) b.limb[b.used++] = carry;
}

uint32_t writeUnsigned(uint64_t v, char* out) {
    char tmp[20];
    uint32_t n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    for (uint32_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    return n;
}

// Exact decimal integer part of a finite, non-negative a.
uint32_t writeIntegerPart(float a, char* out) {
    if (a < 18446744073709551616.0f) return writeUnsigned(static_cast<uint64_t>(a), out);
    // a = mantissa * 2^shift with a 24-bit mantissa and shift >= 41.
    int exponent;
    float fraction = std::frexp(a, &exponent);
    auto mantissa = static_cast<uint32_t>(std::ldexp(fraction, 24));
    BigDecimal b{{mantissa % 1000000000u, mantissa / 1000000000u, 0, 0, 0}, mantissa >= 1000000000u ? 2u : 1u};
    for (int i = 0; i < exponent - 24; ++i) doubleBig(b);
    uint32_t n = writeUnsigned(b.limb[b.used - 1], out);
    for (int i = static_cast<int>(b.used) - 2; i >= 0; --i) {
        char group[9];
        uint32_t g = writeUnsigned(b.limb[i], group);
        std::memset(out + n, '0', 9 - g);  // inner limbs keep their leading zeros
        std::memcpy(out + n + 9 - g, group, g);
        n += 9;
    }
    return n;
}

void sinkNumber(ByteSink& s, uint32_t v) {
    char text[ascNumberMaxChars + 5];
    sinkWrite(s, text, writeUnsigned(v, text));
}

// The blank or '-' that precedes a coordinate, then the coordinate.
void sinkCoordinate(ByteSink& s, float v) {
    char text[1 + ascCoordinateMaxChars];
    text[0] = std::signbit(v) ? '-' : ' ';
    sinkWrite(s, text, 1 + formatAscCoordinate(v, text + 1));
}

}  // namespace

const uint32_t exportBufferBytes = largestExport;
uint8_t exportBuffer[largestExport];

uint32_t ascExportMaxBytes(uint32_t vertexCount, uint32_t faceCount) { return ascMaxBytes(vertexCount, faceCount); }

uint32_t formatAscCoordinate(float v, char* out) {
    float a = std::isfinite(v) ? std::fabs(v) : 0.0f;
    float whole = std::trunc(a);
    uint32_t n = writeIntegerPart(whole, out);
    out[n++] = '.';
    // The fraction of a float has at most 24 significant bits; each step below
    // adds fewer than 2.4, so after six steps every value is still exact in double.
    double rest = static_cast<double>(a) - static_cast<double>(whole);
    for (int digits = 0; digits < 6; ++digits) {
        rest *= 10.0;
        auto digit = static_cast<int>(rest);
        out[n++] = static_cast<char>('0' + digit);
        rest -= digit;
        if (rest == 0.0) break;
    }
    return n;
}

bool exportAsc(ByteSink& s) {
    const MeshStore& m = meshStore;
    sinkText(s, headerText);
    sinkText(s, countsText);
    sinkNumber(s, m.vertexCount);
    sinkText(s, countsFacesText);
    sinkNumber(s, m.faceCount);
    sinkText(s, countsEndText);
    sinkText(s, vertexListText);
    for (uint32_t i = 0; i < m.vertexCount; ++i) {
        Float3 v = m.viewVertices[i];
        sinkText(s, vertexText);
        sinkNumber(s, i);
        sinkText(s, vertexXText);
        sinkCoordinate(s, v.x);
        sinkText(s, vertexYText);
        sinkCoordinate(s, v.y);
        sinkText(s, vertexZText);
        sinkCoordinate(s, v.z);
        sinkText(s, lineEndText);
    }
    sinkText(s, faceListText);
    for (uint32_t f = 0; f < m.faceCount; ++f) {
        Face face = m.faces[f];
        sinkText(s, faceText);
        sinkNumber(s, f);
        sinkText(s, faceAText);
        sinkNumber(s, face.a);
        sinkText(s, faceBText);
        sinkNumber(s, face.b);
        sinkText(s, faceCText);
        sinkNumber(s, face.c);
        sinkText(s, faceEndText);
        sinkText(s, materialText);
    }
    return !s.overflowed;
}

bool export3ds(ByteSink& s) {
    const MeshStore& m = meshStore;
    uint32_t v = m.vertexCount, f = m.faceCount;
    uint32_t body = 12 * v + 8 * f;
    // One main chunk, one editor chunk, one unnamed object, one triangle mesh
    // holding the vertex list and the face list; each length counts its header.
    sinkU16(s, 0x4D4D);
    sinkU32(s, threeDsExportBytes(v, f));
    sinkU16(s, 0x3D3D);
    sinkU32(s, 35 + body);
    sinkU16(s, 0x4000);
    sinkU32(s, 29 + body);
    sinkByte(s, 0);  // empty name
    sinkU16(s, 0x4100);
    sinkU32(s, 22 + body);
    sinkU16(s, 0x4110);
    sinkU32(s, 8 + 12 * v);
    sinkU16(s, static_cast<uint16_t>(v));
    for (uint32_t i = 0; i < v; ++i) {
        sinkF32(s, m.viewVertices[i].x);
        sinkF32(s, m.viewVertices[i].y);
        sinkF32(s, m.viewVertices[i].z);
    }
    sinkU16(s, 0x4120);
    sinkU32(s, 8 + 8 * f);
    sinkU16(s, static_cast<uint16_t>(f));
    for (uint32_t i = 0; i < f; ++i) {
        sinkU16(s, m.faces[i].a);
        sinkU16(s, m.faces[i].b);
        sinkU16(s, m.faces[i].c);
        sinkU16(s, 0);  // flags
    }
    return !s.overflowed;
}
