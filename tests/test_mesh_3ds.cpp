#include <gtest/gtest.h>

#include <map>

#include "mesh/object_reader.h"
#include "mesh_test_support.h"

namespace {

struct Counts {
    uint32_t vertices, faces;
};

// Sums of the 0x4110 and 0x4120 counts of every file (tests/data/README.md).
const std::map<std::string, Counts> expectedCounts = {
    {"assimp-CameraRollAnim.3ds", {26, 12}},     {"assimp-RotatingCube.3DS", {26, 12}},
    {"assimp-TargetCameraAnim.3ds", {26, 12}},   {"assimp-cubes_with_alpha.3DS", {130, 60}},
    {"assimp-fels.3ds", {386, 768}},             {"assimp-nonbsd-jeep1.3ds", {1948, 2032}},
    {"assimp-nonbsd-pyramob.3DS", {18876, 31460}}, {"assimp-test1.3ds", {288, 108}},
    {"glscene-BoxedIn.3ds", {5784, 10292}},      {"glscene-HighPolyObject.3ds", {5505, 10008}},
    {"glscene-boat.3ds", {3747, 3792}},          {"glscene-fireplace.3DS", {2385, 3476}},
    {"glscene-firtree.3ds", {17757, 7739}},      {"glscene-mushroom.3ds", {226, 448}},
    {"glscene-polyhedron.3ds", {26, 48}},        {"glscene-spiraltorus.3ds", {4000, 8000}},
    {"glscene-teapot.3ds", {530, 1024}},         {"sr-CITYBBK.3DS", {856, 1153}},
    {"sr-I_SHP_3.3DS", {42, 80}},                {"sr-PASKA2.3DS", {446, 782}},
    {"sr-PXLSHIP.3DS", {129, 230}},              {"sr-UUSALKU.3DS", {180, 324}},
    {"sr-VISU-CITY.3DS", {959, 1537}},           {"sr-VISU-SCENE2.3DS", {8, 12}},
};
const char* const refusedFile = "assimp-invalid-empty.3ds";

const std::vector<Float3> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<Float3> triangle = {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}};

MeshFault readBuilt(const Bytes& file) { return readExactCopy(file); }

void expectFace(uint32_t f, uint16_t a, uint16_t b, uint16_t c) {
    EXPECT_EQ(meshStore.faces[f].a, a) << "face " << f;
    EXPECT_EQ(meshStore.faces[f].b, b) << "face " << f;
    EXPECT_EQ(meshStore.faces[f].c, c) << "face " << f;
}

uint32_t wordAt(const void* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

}  // namespace

TEST(Read3ds, EveryTestFileGivesTheCountsOfItsChunks) {
    for (const auto& path : testFiles("3ds")) {
        std::string name = path.filename().string();
        Bytes file = readTestFile(path);
        MeshFault fault = readExactCopy(file);
        if (name == refusedFile) {
            EXPECT_NE(fault, MeshFault::none) << name;
            continue;
        }
        auto it = expectedCounts.find(name);
        ASSERT_NE(it, expectedCounts.end()) << "no expected counts for " << name;
        EXPECT_EQ(fault, MeshFault::none) << name << ": " << describeMeshFault(fault);
        EXPECT_EQ(meshStore.vertexCount, it->second.vertices) << name;
        EXPECT_EQ(meshStore.faceCount, it->second.faces) << name;
        EXPECT_EQ(wordAt(&meshStore.vertices[meshStore.vertexCount].x), 0xFFFFFFFFu) << name;
        EXPECT_EQ(wordAt(&meshStore.faces[meshStore.faceCount]), 0xFFFFFFFFu) << name;
    }
}

// Every prefix of every file (every length for small files, a few hundred
// lengths and the last 64 bytes for large ones) is read from a block of
// exactly that size: no read past the end (ASan), no endless walk, and what is
// accepted is a proper part of the whole.
TEST(Read3ds, TruncatedFilesNeverReadPastTheirBytes) {
    for (const auto& path : testFiles("3ds")) {
        Bytes file = readTestFile(path);
        size_t size = file.size();
        size_t step = size <= 16384 ? 1 : size / 300;
        auto check = [&](size_t length) {
            MeshFault fault = readExactCopy(file.data(), length);
            if (fault == MeshFault::none) {
                auto it = expectedCounts.find(path.filename().string());
                ASSERT_NE(it, expectedCounts.end());
                EXPECT_LE(meshStore.vertexCount, it->second.vertices);
                EXPECT_LE(meshStore.faceCount, it->second.faces);
            }
        };
        for (size_t length = 0; length < size; length += step) check(length);
        for (size_t length = size > 64 ? size - 64 : 0; length <= size; ++length) check(length);
    }
}

TEST(Read3ds, ObjectsFormOneMeshWithShiftedIndices) {
    Bytes file = file3ds(cat({meshObject("a", square, {{0, 1, 2}, {0, 2, 3}}), meshObject("b", triangle, {{0, 1, 2}})}));
    ASSERT_EQ(readBuilt(file), MeshFault::none);
    EXPECT_EQ(meshStore.vertexCount, 7);
    EXPECT_EQ(meshStore.faceCount, 3);
    expectFace(0, 0, 1, 2);
    expectFace(2, 4, 5, 6);
    EXPECT_EQ(meshStore.vertices[4].x, 5.0f);
    EXPECT_EQ(meshStore.vertices[6].y, 6.0f);
}

TEST(Read3ds, OtherChunksArePassedOverWhereverTheyStand) {
    Bytes uv = chunk(0x4140, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Bytes smoothing = chunk(0x4150, {1, 0, 0, 0, 1, 0, 0, 0});
    Bytes material = chunk(0xAFFF, chunk(0xA000, {'M', 0}));
    // UV and axis chunks before the vertex list and between the lists;
    // smoothing groups inside the face list; a material before the object; a
    // keyframer after the editor chunk. Face flags set on every face.
    Bytes mesh = chunk(0x4100, cat({uv, vertexList(square), chunk(0x4160, Bytes(48, 0)),
                                    faceList({{0, 1, 2}, {2, 3, 0}}, smoothing, 0x0007)}));
    Bytes file = file3ds(cat({material, namedObject("obj", mesh)}), chunk(0xB000, chunk(0xB002, Bytes(20, 0x40))));
    ASSERT_EQ(readBuilt(file), MeshFault::none);
    EXPECT_EQ(meshStore.vertexCount, 4);
    EXPECT_EQ(meshStore.faceCount, 2);
    expectFace(1, 2, 3, 0);
    EXPECT_EQ(meshStore.vertices[2].x, 1.0f);
    EXPECT_EQ(meshStore.vertices[2].y, 1.0f);
}

// Objects that contribute nothing leave the index base where it was, so the
// faces of the objects after them still name their own vertices.
TEST(Read3ds, ObjectsWithoutAWholeMeshArePassedOver) {
    Bytes camera = namedObject("cam", chunk(0x4700, Bytes(32, 0)));
    Bytes emptyMesh = namedObject("empty", chunk(0x4100, {}));
    Bytes verticesOnly = namedObject("points", chunk(0x4100, vertexList(triangle)));
    Bytes facesOnly = namedObject("faces", chunk(0x4100, faceList({{0, 1, 2}})));
    Bytes zeroFaces = namedObject("zero", chunk(0x4100, cat({vertexList(triangle), faceList({})})));
    Bytes file = file3ds(cat({camera, meshObject("a", square, {{0, 1, 2}}), emptyMesh, verticesOnly, facesOnly,
                              zeroFaces, meshObject("b", triangle, {{2, 1, 0}})}));
    ASSERT_EQ(readBuilt(file), MeshFault::none);
    EXPECT_EQ(meshStore.vertexCount, 7);
    EXPECT_EQ(meshStore.faceCount, 2);
    expectFace(1, 6, 5, 4);
}

TEST(Read3ds, ReadingTwiceGivesTheSameMesh) {
    Bytes file = file3ds(cat({meshObject("a", square, {{0, 1, 2}}), meshObject("b", triangle, {{0, 1, 2}})}));
    ASSERT_EQ(readBuilt(file), MeshFault::none);
    std::vector<Float3> first(meshStore.vertices, meshStore.vertices + meshStore.vertexCount);
    ASSERT_EQ(readBuilt(file), MeshFault::none);
    EXPECT_EQ(std::memcmp(first.data(), meshStore.vertices, first.size() * sizeof(Float3)), 0);
    expectFace(1, 4, 5, 6);
}

// ---- damaged files ----

namespace {

void setU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Offsets in file3ds(meshObject(...)): main header 0, version chunk 6..15,
// editor header 16, object header 22, name at 28.
constexpr size_t editorAt = 16, objectAt = 22;

}  // namespace

TEST(Read3ds, MainLengthPastTheEndIsClampedToTheFile) {
    Bytes file = file3ds(meshObject("a", square, {{0, 1, 2}}));
    setU32(file, 2, 0xFFFFFFF0u);
    ASSERT_EQ(readBuilt(file), MeshFault::none);
    EXPECT_EQ(meshStore.faceCount, 1);
}

TEST(Read3ds, InnerLengthPastItsParentIsClampedToTheParent) {
    Bytes file = file3ds(meshObject("a", square, {{0, 1, 2}}));
    setU32(file, editorAt + 2, 0x7FFFFFFFu);
    setU32(file, objectAt + 2, 0x7FFFFFFFu);
    ASSERT_EQ(readBuilt(file), MeshFault::none);
    EXPECT_EQ(meshStore.faceCount, 1);
}

// A length below 6 leaves no way to the next header: the rest of the parent is
// passed over, and what came before it stays.
TEST(Read3ds, LengthBelowAHeaderEndsItsParent) {
    Bytes first = meshObject("a", square, {{0, 1, 2}});
    for (uint32_t badLength : {0u, 1u, 5u}) {
        Bytes bad = chunk(0x0100, {0, 0, 0, 0});  // an editor setting chunk
        setU32(bad, 2, badLength);
        Bytes file = file3ds(cat({first, bad, meshObject("b", triangle, {{0, 1, 2}})}));
        ASSERT_EQ(readBuilt(file), MeshFault::none) << badLength;
        EXPECT_EQ(meshStore.vertexCount, 4) << badLength;
        EXPECT_EQ(meshStore.faceCount, 1) << badLength;
    }
    Bytes file = file3ds(meshObject("a", square, {{0, 1, 2}}));
    setU32(file, 2, 3);  // main chunk itself
    EXPECT_NE(readBuilt(file), MeshFault::none);
}

TEST(Read3ds, NameWithoutTerminatorIsPassedOver) {
    // The object's contents are its name's bytes only.
    Bytes nameOnly = chunk(0x4000, {'a', 'b', 'c'});
    Bytes file = file3ds(cat({meshObject("a", square, {{0, 1, 2}}), nameOnly}));
    ASSERT_EQ(readBuilt(file), MeshFault::none);
    EXPECT_EQ(meshStore.faceCount, 1);
    // A file that ends inside the name.
    Bytes cut = file3ds(chunk(0x4000, {'a', 'b', 'c'}));
    EXPECT_NE(readBuilt(cut), MeshFault::none);
}

TEST(Read3ds, CountLargerThanItsListPassesTheObjectOver) {
    Bytes good = meshObject("a", square, {{0, 1, 2}});
    // Vertex count 5 in a list that holds 3 vertices; face count 2 in a list that holds 1.
    Bytes vertices = vertexList(triangle);
    vertices[6] = 5;
    Bytes faces = faceList({{0, 1, 2}});
    faces[6] = 2;
    Bytes badVertices = namedObject("v", chunk(0x4100, cat({vertices, faceList({{0, 1, 2}})})));
    Bytes badFaces = namedObject("f", chunk(0x4100, cat({vertexList(triangle), faces})));
    Bytes file = file3ds(cat({good, badVertices, badFaces, meshObject("b", triangle, {{0, 1, 2}})}));
    ASSERT_EQ(readBuilt(file), MeshFault::none);
    EXPECT_EQ(meshStore.vertexCount, 7);
    EXPECT_EQ(meshStore.faceCount, 2);
    expectFace(1, 4, 5, 6);
}

TEST(Read3ds, FilesWithoutAnyFaceAreRefused) {
    EXPECT_EQ(readBuilt(file3ds({})), MeshFault::tooFewVertices);
    EXPECT_EQ(readBuilt(chunk(0x4D4D, chunk(0x0002, {3, 0, 0, 0}))), MeshFault::unreadable);  // no editor
    EXPECT_EQ(meshStore.vertexCount, 0);
    EXPECT_EQ(meshStore.faceCount, 0);
    for (size_t length : {0u, 1u, 2u, 5u, 6u}) EXPECT_NE(readExactCopy(Bytes{0x4D, 0x4D, 0, 0, 0, 0}.data(), length), MeshFault::none);
}

TEST(Read3ds, TotalsBeyondSixteenBitsAreRefused) {
    std::vector<Float3> many(40000, Float3{1, 2, 3});
    many[1] = {2, 2, 3};
    Bytes big = meshObject("big", many, {{0, 1, 2}});
    EXPECT_EQ(readBuilt(file3ds(cat({big, big}))), MeshFault::tooManyVertices);
    EXPECT_EQ(meshStore.vertexCount, 0);

    std::vector<Face> faces(40000, Face{0, 1, 2});
    Bytes manyFaces = meshObject("f", triangle, faces);
    EXPECT_EQ(readBuilt(file3ds(cat({manyFaces, manyFaces}))), MeshFault::tooManyFaces);
    EXPECT_EQ(meshStore.faceCount, 0);

    // Exactly 65,535 of each is still a mesh.
    std::vector<Float3> most(65535 - 3, Float3{1, 2, 3});
    std::vector<Face> mostFaces(65535 - 1, Face{0, 1, 2});
    EXPECT_EQ(readBuilt(file3ds(cat({meshObject("a", most, mostFaces), meshObject("b", triangle, {{0, 1, 2}})}))),
              MeshFault::none);
    EXPECT_EQ(meshStore.vertexCount, 65535);
    EXPECT_EQ(meshStore.faceCount, 65535);
    expectFace(65534, 65532, 65533, 65534);
}

TEST(Read3ds, IndicesAreCheckedAgainstTheWholeMesh) {
    // Beyond the vertices read, and a shifted index that would wrap past 16 bits.
    EXPECT_EQ(readBuilt(file3ds(meshObject("a", square, {{0, 1, 4}}))), MeshFault::indexOutOfRange);
    EXPECT_EQ(readBuilt(file3ds(cat({meshObject("a", square, {{0, 1, 2}}), meshObject("b", triangle, {{65533, 0, 1}})}))),
              MeshFault::indexOutOfRange);
}
