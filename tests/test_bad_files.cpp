// Bad object files, written by the tests themselves: each case states whether
// it is refused (and with which fault) or gives a mesh of stated counts. Every
// accepted mesh is prepared and drawn in every render mode at five zooms and
// four texture mappings on a small screen, so a mesh that slips through the
// readers and the check is caught where it would do harm. Nothing may be
// allocated while a file is read, checked, prepared and drawn: the counts and
// lengths in a file never size memory.
//
// The cases the reader suites already hold (missing lists, names without a
// terminator, counts larger than their list, totals above 65,535, truncations
// of the committed files) are not repeated here.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "../fuzz/object_exercise.h"
#include "mesh_test_support.h"

// Every operator new of this test program is counted while `countingAllocations` is set.
namespace {
std::atomic<bool> countingAllocations{false};
std::atomic<uint32_t> allocationCount{0};
}  // namespace

// GCC sees the free of a pointer from operator new once both are inlined; here they belong together.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t size) {
    if (countingAllocations) ++allocationCount;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

struct Outcome {
    MeshFault fault;
    uint32_t vertices, faces;
};
Outcome refused(MeshFault fault) { return {fault, 0, 0}; }
Outcome mesh(uint32_t vertices, uint32_t faces) { return {MeshFault::none, vertices, faces}; }
const Outcome unreadable = refused(MeshFault::unreadable);

// Prepares the mesh just read and draws it in every mode at each of the five
// zooms of setExerciseView, with the four texture mappings spread over them
// (a large mesh at the start zoom only).
void drawInEveryMode() {
    prepareMesh();
    const uint32_t variants = meshStore.faceCount > 4096 ? 1 : 5;
    for (uint32_t v = 0; v < variants; ++v)
        for (uint32_t mode = 0; mode < renderModeCount; ++mode) {
            setExerciseView(mode + renderModeCount * (v + 5 * (v % 4)));
            drawExerciseFrame();
        }
}

// Reads the bytes from a block of exactly their size and checks the mesh;
// `allocations` gets what was allocated meanwhile.
MeshFault readCounted(const uint8_t* data, size_t size, uint32_t& allocations) {
    setUpExerciseScreen();
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(copy.get(), data, size);
    allocationCount = 0;
    countingAllocations = true;
    MeshFault fault = readObjectFile(copy.get(), static_cast<uint32_t>(size));
    countingAllocations = false;
    allocations = allocationCount;
    return fault;
}

// Draws the accepted mesh in every mode, adding what that allocated.
void drawCounted(uint32_t& allocations) {
    allocationCount = 0;
    countingAllocations = true;
    drawInEveryMode();
    countingAllocations = false;
    allocations += allocationCount;
}

void expectOutcome(const uint8_t* data, size_t size, Outcome want, const std::string& what) {
    uint32_t allocations = 0;
    MeshFault fault = readCounted(data, size, allocations);
    EXPECT_EQ(fault, want.fault) << what << ": " << describeMeshFault(fault);
    if (fault == MeshFault::none) {
        if (want.fault == MeshFault::none) {
            EXPECT_EQ(meshStore.vertexCount, want.vertices) << what;
            EXPECT_EQ(meshStore.faceCount, want.faces) << what;
        }
        drawCounted(allocations);
    }
    EXPECT_EQ(allocations, 0u) << what;
}
void expectOutcome(const Bytes& file, Outcome want, const std::string& what) {
    expectOutcome(file.data(), file.size(), want, what);
}
void expectOutcome(const std::string& text, Outcome want, const std::string& what) {
    expectOutcome(reinterpret_cast<const uint8_t*>(text.data()), text.size(), want, what);
}

// Any outcome, but an accepted mesh holds no more than `most` and is drawn.
void expectRefusedOrAtMost(const uint8_t* data, size_t size, Outcome most, const std::string& what) {
    uint32_t allocations = 0;
    if (readCounted(data, size, allocations) == MeshFault::none) {
        EXPECT_LE(meshStore.vertexCount, most.vertices) << what;
        EXPECT_LE(meshStore.faceCount, most.faces) << what;
        drawCounted(allocations);
    }
    EXPECT_EQ(allocations, 0u) << what;
}

void setU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t getU32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t getU16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

const std::vector<Float3> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<Float3> triangle = {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}};

// Object a (the square, 2 faces) then object b (the triangle, 1 face): 190 bytes.
Bytes twoObjects() {
    return file3ds(cat({meshObject("a", square, {{0, 1, 2}, {0, 2, 3}}), meshObject("b", triangle, {{0, 1, 2}})}));
}
const Outcome bothObjects = mesh(7, 3), objectAOnly = mesh(4, 2), objectBOnly = mesh(3, 1);

const std::string ascWorked = workedAscText;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// A length below a header (0, 5), a header alone (6), one byte short, one byte
// long, and 0xFFFFFFFF, at every level of the tree. A length past its parent
// is clamped to the parent; below 6 it ends the parent's walk; a shorter one
// makes the walk take the chunk's own data for the next header.
TEST(BadFiles, ChunkLengthsAtEveryLevel) {
    const Bytes good = twoObjects();
    struct Level {
        const char* name;
        size_t at;
        uint16_t id;
        uint32_t length;
        Outcome zero, five, six, oneShort, oneLong, max;
    } levels[] = {
        // A main chunk one short cuts the face list of b; past the file it is clamped.
        {"main", 0, 0x4D4D, 190, unreadable, unreadable, unreadable, objectAOnly, bothObjects, bothObjects},
        // Every wrong length of the chunk before the editor loses the editor.
        {"version", 6, 0x0002, 10, unreadable, unreadable, unreadable, unreadable, unreadable, unreadable},
        // An editor of 6 bytes is found, and empty.
        {"editor", 16, 0x3D3D, 174, unreadable, unreadable, refused(MeshFault::tooFewVertices), objectAOnly,
         bothObjects, bothObjects},
        // Object a one long reads a, then b's header is read one byte late and
        // swallows the rest; at 0xFFFFFFFF a holds b, which is passed over with
        // the rest of a.
        {"object a", 22, 0x4000, 94, refused(MeshFault::tooFewVertices), refused(MeshFault::tooFewVertices),
         refused(MeshFault::tooFewVertices), refused(MeshFault::tooFewVertices), objectAOnly, objectAOnly},
        // Damage inside object a loses a only; lengths past the object are clamped to it.
        {"mesh a", 30, 0x4100, 86, objectBOnly, objectBOnly, objectBOnly, objectBOnly, bothObjects, bothObjects},
        {"vertex list a", 36, 0x4110, 56, objectBOnly, objectBOnly, objectBOnly, objectBOnly, objectBOnly, objectBOnly},
        {"face list a", 92, 0x4120, 24, objectBOnly, objectBOnly, objectBOnly, objectBOnly, bothObjects, bothObjects},
    };
    ASSERT_EQ(good.size(), 190u);
    expectOutcome(good, bothObjects, "intact");
    for (const Level& level : levels) {
        ASSERT_EQ(getU16(good, level.at), level.id) << level.name;
        ASSERT_EQ(getU32(good, level.at + 2), level.length) << level.name;
        const std::pair<uint32_t, Outcome> lengths[] = {{0, level.zero},
                                                        {5, level.five},
                                                        {6, level.six},
                                                        {level.length - 1, level.oneShort},
                                                        {level.length + 1, level.oneLong},
                                                        {0xFFFFFFFFu, level.max}};
        for (const auto& [length, outcome] : lengths) {
            Bytes file = good;
            setU32(file, level.at + 2, length);
            expectOutcome(file, outcome, std::string(level.name) + " length " + std::to_string(length));
        }
    }
}

// Positions the preparation cannot scale: refused by the check after the 3DS reader.
TEST(BadFiles, PositionsThatCannotBeScaled) {
    struct Case {
        const char* what;
        std::vector<Float3> vertices;
        Outcome outcome;
    } cases[] = {
        {"NaN", {{0, 0, 0}, {1, NAN, 0}, {0, 1, 0}}, refused(MeshFault::notFinite)},
        {"infinite", {{0, 0, 0}, {INFINITY, 0, 0}, {0, 1, 0}}, refused(MeshFault::notFinite)},
        {"minus infinite", {{0, 0, -INFINITY}, {1, 0, 0}, {0, 1, 0}}, refused(MeshFault::notFinite)},
        {"identical", {{2, 3, 4}, {2, 3, 4}, {2, 3, 4}}, refused(MeshFault::degenerateBox)},
        {"largest floats", {{-FLT_MAX, 0, 0}, {FLT_MAX, FLT_MAX, 0}, {0, -FLT_MAX, FLT_MAX}}, mesh(3, 1)},
        {"smallest extent", {{0, 0, 0}, {FLT_TRUE_MIN, 0, 0}, {0, 0, 0}}, refused(MeshFault::degenerateBox)},
        {"two equal of three", {{1, 1, 1}, {1, 1, 1}, {2, 1, 1}}, mesh(3, 1)},
    };
    for (const Case& c : cases) expectOutcome(file3ds(meshObject("p", c.vertices, {{0, 1, 2}})), c.outcome, c.what);
    // The same through the ASC reader: a coordinate too long for a float is infinite.
    expectOutcome(replaced(ascWorked, "X:1.0", "X:" + std::string(39, '9')), refused(MeshFault::notFinite), "1e39");
    expectOutcome(replaced(replaced(ascWorked, "Y:1.0", "Y:0.0"), "X:1.0", "X:0.0"), refused(MeshFault::degenerateBox),
                  "ASC identical");
}

// Faces whose indices, shifted by the index base, point past the vertices or past 16 bits.
TEST(BadFiles, IndicesPastTheVertexCount) {
    expectOutcome(file3ds(meshObject("a", square, {{0, 1, 3}})), mesh(4, 1), "last vertex");
    expectOutcome(file3ds(meshObject("a", square, {{0, 0xFFFF, 3}})), refused(MeshFault::indexOutOfRange), "65535");
    // b's (0, 1, 3) becomes (4, 5, 7): past the 7 vertices of both.
    expectOutcome(file3ds(cat({meshObject("a", square, {{0, 1, 2}}), meshObject("b", triangle, {{0, 1, 3}})})),
                  refused(MeshFault::indexOutOfRange), "shifted");
    expectOutcome(replaced(ascWorked, "B:1", "B:3"), refused(MeshFault::indexOutOfRange), "ASC at the count");
    // Stored modulo 2^32 these would be 0; they are refused, not wrapped.
    expectOutcome(replaced(ascWorked, "A:0", "A:4294967296"), refused(MeshFault::indexOutOfRange), "ASC 2^32");
}

// Every prefix of a small built file of each format, with the outcome each length gives.
TEST(BadFiles, TruncationsAtEveryLength) {
    const Bytes file = twoObjects();
    for (size_t length = 0; length <= file.size(); ++length) {
        // The editor's header needs 22 bytes; object a ends at 116 and b at 190.
        Outcome want = length < 22    ? unreadable
                       : length < 116 ? refused(MeshFault::tooFewVertices)
                       : length < 190 ? objectAOnly
                                      : bothObjects;
        expectOutcome(file.data(), length, want, "3DS prefix " + std::to_string(length));
    }
    // The ASC mesh is complete once the third index of its one face is read.
    const size_t complete = ascWorked.find("C:2") + 3;
    for (size_t length = 0; length <= ascWorked.size(); ++length)
        expectOutcome(reinterpret_cast<const uint8_t*>(ascWorked.data()), length,
                      length < complete ? unreadable : mesh(3, 1), "ASC prefix " + std::to_string(length));
}

// Every byte of the small files set to 0x00, 0xFF and with its lowest and
// highest bit flipped (3DS); set to characters that start, end or split a
// number or a marker (ASC). Whatever is accepted is no larger than the
// original and is drawn.
TEST(BadFiles, SingleByteChanges) {
    const Bytes file = twoObjects();
    for (size_t at = 0; at < file.size(); ++at)
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(file[at] ^ 0x01), uint8_t(file[at] ^ 0x80)}) {
            Bytes changed = file;
            changed[at] = value;
            expectRefusedOrAtMost(changed.data(), changed.size(), bothObjects,
                                  "3DS byte " + std::to_string(at) + " = " + std::to_string(value));
        }
    for (size_t at = 0; at < ascWorked.size(); ++at)
        for (char value : {'\0', '0', '9', ' ', '-', '.', 'X', 'V', 'F', char(ascWorked[at] ^ 0x20)}) {
            std::string changed = ascWorked;
            changed[at] = value;
            // A count digit changed to 9 asks for more lines than there are; to 0 for none.
            expectRefusedOrAtMost(reinterpret_cast<const uint8_t*>(changed.data()), changed.size(), mesh(3, 1),
                                  "ASC byte " + std::to_string(at) + " = " + value);
        }
}

TEST(BadFiles, AscMarkersAndCounts) {
    const std::string oneLine = [] {
        std::string t = ascWorked;
        for (size_t at; (at = t.find("\r\n")) != std::string::npos;) t.replace(at, 2, " ");
        return t;
    }();
    struct Case {
        const char* what;
        std::string text;
        Outcome outcome;
    } cases[] = {
        // Without the list headers the first vertex or face line is taken for the header.
        {"no vertex list header", replaced(ascWorked, "Vertex list:\r\n", ""), unreadable},
        {"no face list header", replaced(ascWorked, "Face list:\r\n", ""), unreadable},
        // The X search runs on into the next vertex line, so the last vertex is missing.
        {"no X marker", replaced(ascWorked, "X:1.0", "x:1.0"), unreadable},
        {"no Z in the last line", replaced(ascWorked, "Z:0.0\r\nFace", "\r\nFace"), unreadable},
        {"no index after C", replaced(ascWorked, "C:2 AB:1 BC:1 CA:1", "C: AB: BC: CA:"), unreadable},
        // Leading zeros beyond nine digits do not change a count or an index.
        {"eleven-digit count", replaced(ascWorked, "Vertices: 3", "Vertices: 00000000003"), mesh(3, 1)},
        {"eleven-digit index", replaced(ascWorked, "C:2", "C:00000000002"), mesh(3, 1)},
        // Values that 16 or 32 bits would wrap onto a small count are refused.
        {"65539 vertices", replaced(ascWorked, "Vertices: 3", "Vertices: 65539"), refused(MeshFault::tooManyVertices)},
        {"2^32 + 3 vertices", replaced(ascWorked, "Vertices: 3", "Vertices: 4294967299"),
         refused(MeshFault::tooManyVertices)},
        {"65537 faces", replaced(ascWorked, "Faces: 1", "Faces: 65537"), refused(MeshFault::tooManyFaces)},
        {"a count of forty digits", replaced(ascWorked, "Faces: 1", "Faces: " + std::string(40, '9')),
         refused(MeshFault::tooManyFaces)},
        {"one vertex", replaced(ascWorked, "Vertices: 3", "Vertices: 1"), refused(MeshFault::tooFewVertices)},
        // Two vertices and a face that names vertex 2.
        {"fewer vertices than the face needs", replaced(ascWorked, "Vertices: 3", "Vertices: 2"),
         refused(MeshFault::indexOutOfRange)},
        {"one line", oneLine, mesh(3, 1)},
        {"begins with MM", "MM" + ascWorked, unreadable},  // read as 3DS
    };
    for (const Case& c : cases) expectOutcome(c.text, c.outcome, c.what);
}

// Large files whose every step must stay linear in the file's size: a walk of
// a million empty chunks, an ASC mesh of the largest counts on one line, and
// megabytes of text that almost match the markers.
TEST(BadFiles, LargeFilesInLinearTime) {
    Bytes empties;
    empties.reserve(6 * 1000000 + 200);
    for (int i = 0; i < 1000000; ++i) empties.insert(empties.end(), {0x00, 0x01, 6, 0, 0, 0});
    expectOutcome(file3ds(cat({empties, meshObject("b", triangle, {{0, 1, 2}})})), objectBOnly, "a million chunks");
    // The same chunks as the triangle mesh's children before its lists.
    expectOutcome(file3ds(namedObject("b", chunk(0x4100, cat({empties, vertexList(triangle), faceList({{0, 1, 2}})})))),
                  objectBOnly, "a million mesh children");

    std::string big = "Tri-mesh, Vertices: 65535 Faces: 65535 Vertex list: ";
    for (uint32_t i = 0; i < 65535; ++i)
        big += "Vertex " + std::to_string(i) + ": X:" + std::to_string(i % 251) + ".5 Y:" + std::to_string(i % 13) +
               " Z:-" + std::to_string(i % 7) + " ";
    big += "Face list: ";
    for (uint32_t f = 0; f < 65535; ++f)
        big += "Face " + std::to_string(f) + ": A:" + std::to_string(f) + " B:" + std::to_string((f + 1) % 65535) +
               " C:" + std::to_string((f + 7) % 65535) + " AB:1 BC:1 CA:1 ";
    expectOutcome(big, mesh(65535, 65535), "largest ASC mesh on one line");

    // 8 MiB of near misses for each marker the reader searches.
    const std::string nearMisses[] = {"Vertice ", "Vertices Fac ", "Vertices: 3 Faces: 1 Ver ",
                                      "Vertices: 3 Faces: 1 Vert Vert Vert Y:1 Z:1 "};
    for (const std::string& unit : nearMisses) {
        std::string text = unit;
        while (text.size() < (8u << 20)) text += text;
        expectOutcome(text, unreadable, "near misses: " + unit);
    }
    expectOutcome(std::string(8u << 20, 'x'), unreadable, "one line of 8 MiB");
}

// The counter above is what makes "nothing allocated" mean something.
TEST(BadFiles, TheAllocationCounterSeesAnAllocation) {
    static std::vector<int>* volatile escaped;
    allocationCount = 0;
    countingAllocations = true;
    escaped = new std::vector<int>(1000);
    countingAllocations = false;
    EXPECT_GE(allocationCount, 1u);
    delete escaped;
}
