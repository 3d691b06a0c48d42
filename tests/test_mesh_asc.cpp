#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "mesh/object_reader.h"
#include "mesh_test_support.h"

namespace {

struct Counts {
    uint32_t vertices, faces;
};

// The first object's counts: its 'Tri-mesh, Vertices: N  Faces: M' line
// (tests/data/README.md gives the totals over all objects).
const std::map<std::string, Counts> firstObjectCounts = {
    {"sr-CITY.ASC", {16, 8}},
    {"sr-UUSALKU.ASC", {152, 272}},
    {"sr-VISU-TESTI.ASC", {7, 7}},
};

const std::string workedText = workedAscText;

// Three vertices whose first x is `x`, and one face line as given.
std::string oneTriangle(const std::string& x, const std::string& faceLine = "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1") {
    return "Tri-mesh, Vertices: 3     Faces: 1\r\nVertex list:\r\n"
           "Vertex 0:  X:" + x + "  Y:0.0  Z:0.0\r\n"
           "Vertex 1:  X:1.0  Y:0.0  Z:0.0\r\n"
           "Vertex 2:  X:0.0  Y:1.0  Z:0.0\r\n"
           "Face list:\r\n" + faceLine + "\r\n";
}

void expectFace(uint32_t f, uint16_t a, uint16_t b, uint16_t c) {
    EXPECT_EQ(meshStore.faces[f].a, a);
    EXPECT_EQ(meshStore.faces[f].b, b);
    EXPECT_EQ(meshStore.faces[f].c, c);
}

}  // namespace

TEST(ReadAsc, EveryTestFileGivesItsFirstObject) {
    auto files = testFiles("asc");
    ASSERT_EQ(files.size(), firstObjectCounts.size());
    for (const auto& path : files) {
        std::string name = path.filename().string();
        auto it = firstObjectCounts.find(name);
        ASSERT_NE(it, firstObjectCounts.end()) << "no expected counts for " << name;
        MeshFault fault = readExactCopy(readTestFile(path));
        EXPECT_EQ(fault, MeshFault::none) << name << ": " << describeMeshFault(fault);
        EXPECT_EQ(meshStore.vertexCount, it->second.vertices) << name;
        EXPECT_EQ(meshStore.faceCount, it->second.faces) << name;
    }
}

TEST(ReadAsc, TestFileValuesAcrossPageBreaks) {
    // sr-UUSALKU.ASC: vertex 0 is the first line of the list; the last face of
    // the first object comes after several page-break lines.
    ASSERT_EQ(readExactCopy(readTestFile(std::filesystem::path(KALVORIA_TESTDATA_DIR) / "asc/sr-UUSALKU.ASC")),
              MeshFault::none);
    EXPECT_EQ(meshStore.vertices[0].x, 7.463437f);
    EXPECT_EQ(meshStore.vertices[0].y, 678.775696f);
    EXPECT_EQ(meshStore.vertices[0].z, -67.417412f);
    // sr-VISU-TESTI.ASC: 'Y: -0' is negative zero, and the first object's last face.
    ASSERT_EQ(readExactCopy(readTestFile(std::filesystem::path(KALVORIA_TESTDATA_DIR) / "asc/sr-VISU-TESTI.ASC")),
              MeshFault::none);
    EXPECT_TRUE(std::signbit(meshStore.vertices[4].y));
    EXPECT_FALSE(std::signbit(meshStore.vertices[6].y));
    expectFace(6, 3, 4, 0);
}

TEST(ReadAsc, TruncatedFilesNeverReadPastTheirBytes) {
    for (const auto& path : testFiles("asc")) {
        Bytes file = readTestFile(path);
        size_t step = file.size() <= 16384 ? 1 : 7;
        for (size_t length = 0; length <= file.size(); length += step) {
            MeshFault fault = readExactCopy(file.data(), length);
            if (fault == MeshFault::none) {
                EXPECT_EQ(meshStore.vertexCount, firstObjectCounts.at(path.filename().string()).vertices);
            }
        }
    }
}

TEST(ReadAsc, WorkedExample) {
    ASSERT_EQ(readExactCopy(workedText), MeshFault::none);
    ASSERT_EQ(meshStore.vertexCount, 3);
    ASSERT_EQ(meshStore.faceCount, 1);
    EXPECT_EQ(meshStore.vertices[1].x, 1.0f);
    EXPECT_EQ(meshStore.vertices[2].y, 1.0f);
    expectFace(0, 0, 1, 2);
    uint32_t word;
    std::memcpy(&word, &meshStore.vertices[3].x, 4);
    EXPECT_EQ(word, 0xFFFFFFFFu);
    std::memcpy(&word, &meshStore.faces[1], 4);
    EXPECT_EQ(word, 0xFFFFFFFFu);
}

TEST(ReadAsc, Coordinates) {
    // Seven fraction digits, the eighth ignored; the sum is rounded to float
    // once, so up to seven decimals give the float nearest to them (summed in
    // float, 0.333333 would give 0.333333015 and 3.1415926 3.14159226).
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {"-1.25", -1.25f},     {".5", 0.5f},          {"3.14159265", 3.1415926f}, {"1e5", 1.0f},
        {"12", 12.0f},         {"-.5", -0.5f},        {"0.000001", 1e-6f},        {"  -7.0", -7.0f},
        {"2.", 2.0f},          {"0.333333", 0.333333f}, {"1.234567", 1.234567f},  {"-12.345678", -12.345678f},
        {"683.500000", 683.5f}, {"16777217", 16777216.0f},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(readExactCopy(oneTriangle(c.text)), MeshFault::none) << c.text;
        EXPECT_EQ(meshStore.vertices[0].x, c.value) << c.text;
        EXPECT_EQ(meshStore.vertices[0].y, 0.0f) << c.text;  // the next letter is found after the number
    }
}

TEST(ReadAsc, MarkersAreCaseSensitive) {
    // Were the lower-case x of "Vertex" taken, vertex 1 would read its own number.
    ASSERT_EQ(readExactCopy(workedText), MeshFault::none);
    EXPECT_EQ(meshStore.vertices[0].x, 0.0f);
    EXPECT_EQ(meshStore.vertices[1].x, 1.0f);
    std::string text = workedText;
    text.replace(text.find("X:0.0"), 5, "x:9 X:4.0");
    ASSERT_EQ(readExactCopy(text), MeshFault::none);
    EXPECT_EQ(meshStore.vertices[0].x, 4.0f);
}

TEST(ReadAsc, FaceNumberIsNotAnIndex) {
    ASSERT_EQ(readExactCopy(oneTriangle("0.0", "Face 12:    A:7 B:8 C:9")), MeshFault::indexOutOfRange);
    expectFace(0, 7, 8, 9);
    // The two characters right after an index's last digit are not examined:
    // the 1 of "B1" and the 5 are passed over.
    ASSERT_EQ(readExactCopy(oneTriangle("0.0", "Face 0:    A:0B1 C:2 5 1")), MeshFault::none);
    expectFace(0, 0, 2, 1);
}

TEST(ReadAsc, OnlyTheFirstObjectIsRead) {
    std::string second =
        "Tri-mesh, Vertices: 4     Faces: 2\r\nVertex list:\r\n"
        "Vertex 0:  X:9.0  Y:9.0  Z:9.0\r\nVertex 1:  X:8.0  Y:9.0  Z:9.0\r\n"
        "Vertex 2:  X:9.0  Y:8.0  Z:9.0\r\nVertex 3:  X:8.0  Y:8.0  Z:9.0\r\n"
        "Face list:\r\nFace 0:    A:3 B:2 C:1\r\nFace 1:    A:0 B:1 C:2\r\n";
    ASSERT_EQ(readExactCopy("Named object: \"a\"\r\n" + workedText + "\r\nNamed object: \"b\"\r\n" + second),
              MeshFault::none);
    EXPECT_EQ(meshStore.vertexCount, 3);
    EXPECT_EQ(meshStore.faceCount, 1);
    expectFace(0, 0, 1, 2);
}

TEST(ReadAsc, DamagedTextIsRefused) {
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string text;
        MeshFault fault;
    } cases[] = {
        {"", MeshFault::unreadable},
        {"M", MeshFault::unreadable},
        {replaced(workedText, "Vertices", "Vertexes"), MeshFault::unreadable},
        // A missing count takes the next digit in the text: the 0 of "Vertex 0".
        {replaced(workedText, "Faces: 1", "Faces:"), MeshFault::noFaces},
        {replaced(workedText, "Vertices: 3", "Vertices: 0"), MeshFault::tooFewVertices},
        {replaced(workedText, "Faces: 1", "Faces: 0"), MeshFault::noFaces},
        {replaced(workedText, "Vertices: 3", "Vertices: 4"), MeshFault::unreadable},  // more than the lines
        {replaced(workedText, "Faces: 1", "Faces: 2"), MeshFault::unreadable},
        {replaced(workedText, "Vertices: 3", "Vertices: 65536"), MeshFault::tooManyVertices},
        {replaced(workedText, "Faces: 1", "Faces: 4294967296"), MeshFault::tooManyFaces},
        {replaced(workedText, "C:2", "C:3"), MeshFault::indexOutOfRange},
        {replaced(workedText, "C:2", "C:65538"), MeshFault::indexOutOfRange},  // would wrap to 2
        {replaced(workedText, "Z:0.0\r\nFace", "\r\nFace"), MeshFault::unreadable},  // no Z in the last line
        {replaced(workedText, "C:2 AB:1 BC:1 CA:1\r\n", "C:"), MeshFault::unreadable},
        {replaced(workedText, "X:1.0", "X:" + std::string(60, '9')), MeshFault::notFinite},
        {replaced(replaced(workedText, "Y:1.0", "Y:0.0"), "X:1.0", "X:0.0"), MeshFault::degenerateBox},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readExactCopy(c.text), c.fault) << c.text;
        if (c.fault == MeshFault::unreadable || c.fault == MeshFault::tooManyVertices) {
            EXPECT_EQ(meshStore.vertexCount, 0);
        }
    }
}
