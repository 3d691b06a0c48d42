// Replays the committed seeds of the fuzz corpora (tests/data) and every
// finding of the fuzz targets (fuzz/regressions/3ds and asc) through the same
// reader, check, preparation and frame as the fuzzers, draws each accepted
// mesh in every render mode besides, and asserts that each file is read or
// refused as recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "../fuzz/object_exercise.h"
#include "mesh_test_support.h"

namespace {

const std::filesystem::path regressionsDir = std::filesystem::path(KALVORIA_SOURCE_DIR) / "fuzz" / "regressions";

MeshFault exerciseExactCopy(ObjectReader reader, const Bytes& bytes) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    return exerciseObjectFile(reader, copy.get(), static_cast<uint32_t>(bytes.size()));
}

uint32_t litPixels() {
    uint32_t lit = 0;
    for (uint32_t i = 0; i < uint32_t(screen.screenWidth) * screen.viewHeight; ++i) lit += (FrameBuffer[i] & 0xFFFFFFu) != 0;
    return lit;
}

// The committed seed files of the fuzz corpora (the real files in
// tests/data) and what each gives when it is replayed: read and drawn
// (none), or refused with the fault recorded here.
struct RecordedCase {
    const char* path;   // under tests/data
    MeshFault verdict;
};
const RecordedCase committedSeeds[] = {
    {"3ds/assimp-CameraRollAnim.3ds", MeshFault::none},
    {"3ds/assimp-RotatingCube.3DS", MeshFault::none},
    {"3ds/assimp-TargetCameraAnim.3ds", MeshFault::none},
    {"3ds/assimp-cubes_with_alpha.3DS", MeshFault::none},
    {"3ds/assimp-fels.3ds", MeshFault::none},
    {"3ds/assimp-invalid-empty.3ds", MeshFault::unreadable},
    {"3ds/assimp-nonbsd-jeep1.3ds", MeshFault::none},
    {"3ds/assimp-nonbsd-pyramob.3DS", MeshFault::none},
    {"3ds/assimp-test1.3ds", MeshFault::none},
    {"3ds/glscene-BoxedIn.3ds", MeshFault::none},
    {"3ds/glscene-HighPolyObject.3ds", MeshFault::none},
    {"3ds/glscene-boat.3ds", MeshFault::none},
    {"3ds/glscene-fireplace.3DS", MeshFault::none},
    {"3ds/glscene-firtree.3ds", MeshFault::none},
    {"3ds/glscene-mushroom.3ds", MeshFault::none},
    {"3ds/glscene-polyhedron.3ds", MeshFault::none},
    {"3ds/glscene-spiraltorus.3ds", MeshFault::none},
    {"3ds/glscene-teapot.3ds", MeshFault::none},
    {"3ds/sr-CITYBBK.3DS", MeshFault::none},
    {"3ds/sr-I_SHP_3.3DS", MeshFault::none},
    {"3ds/sr-PASKA2.3DS", MeshFault::none},
    {"3ds/sr-PXLSHIP.3DS", MeshFault::none},
    {"3ds/sr-UUSALKU.3DS", MeshFault::none},
    {"3ds/sr-VISU-CITY.3DS", MeshFault::none},
    {"3ds/sr-VISU-SCENE2.3DS", MeshFault::none},
    {"asc/sr-CITY.ASC", MeshFault::none},
    {"asc/sr-UUSALKU.ASC", MeshFault::none},
    {"asc/sr-VISU-TESTI.ASC", MeshFault::none},
};

// fuzz/regressions/verdicts.txt: one line per finding, "READER/NAME VERDICT",
// the verdict as describeMeshFault words it with blanks as '-', or "none".
std::map<std::string, std::string> recordedVerdicts() {
    std::map<std::string, std::string> out;
    std::ifstream in(regressionsDir / "verdicts.txt");
    std::string line, name, verdict;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        if (line.empty() || line[0] == '#' || !(words >> name >> verdict)) continue;
        out[name] = verdict;
    }
    return out;
}

std::string verdictWord(MeshFault fault) {
    if (fault == MeshFault::none) return "none";
    std::string s = describeMeshFault(fault);
    for (char& c : s)
        if (c == ' ') c = '-';
    return s;
}

// Replays one file and draws an accepted mesh in every render mode besides.
MeshFault replay(ObjectReader reader, const Bytes& bytes) {
    const MeshFault fault = exerciseExactCopy(reader, bytes);
    if (fault == MeshFault::none)
        for (uint32_t mode = 0; mode < renderModeCount; ++mode) {
            setExerciseView(mode);
            drawExerciseFrame();
        }
    return fault;
}

ObjectReader readerOf(const std::string& folder) { return folder == "3ds" ? read3dsObject : readAscObject; }

}  // namespace

TEST(FuzzRegressions, EveryCommittedSeedIsReadOrRefusedAsRecorded) {
    const std::filesystem::path data = KALVORIA_TESTDATA_DIR;
    std::set<std::string> listed;
    for (const RecordedCase& c : committedSeeds) {
        SCOPED_TRACE(c.path);
        listed.insert(c.path);
        const std::string folder = std::string(c.path).substr(0, 3);
        ASSERT_TRUE(std::filesystem::is_regular_file(data / c.path));
        EXPECT_EQ(verdictWord(replay(readerOf(folder), readTestFile(data / c.path))), verdictWord(c.verdict));
    }
    // A file added to tests/data joins the seeds: it needs its line above.
    for (const char* folder : {"3ds", "asc"})
        for (const auto& entry : std::filesystem::directory_iterator(data / folder))
            EXPECT_TRUE(listed.count(std::string(folder) + "/" + entry.path().filename().string()))
                << entry.path() << " has no recorded verdict";
}

TEST(FuzzRegressions, EveryFindingIsReadOrRefusedAsRecorded) {
    const std::map<std::string, std::string> verdicts = recordedVerdicts();
    std::set<std::string> seen;
    for (const char* folder : {"3ds", "asc"}) {
        const std::filesystem::path dir = regressionsDir / folder;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string name = std::string(folder) + "/" + entry.path().filename().string();
            if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
            SCOPED_TRACE(name);
            seen.insert(name);
            const std::string got = verdictWord(replay(readerOf(folder), readTestFile(entry.path())));
            const auto it = verdicts.find(name);
            if (it == verdicts.end())
                ADD_FAILURE() << "no line in fuzz/regressions/verdicts.txt; it gives: " << name << " " << got;
            else
                EXPECT_EQ(got, it->second);
        }
    }
    for (const auto& [name, verdict] : verdicts) EXPECT_TRUE(seen.count(name)) << name << " is recorded but missing";
}

// The small picture of the replay lies wholly inside its screen, so the frames
// above do reach every filler and line drawer. A triangle of both windings
// inside the box whose corners the two other vertices fix: its texture
// coordinates stay below 512, so the mapped modes draw it too.
TEST(FuzzRegressions, TheSmallPictureReachesTheFillers) {
    Bytes file = file3ds(meshObject("t", {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}, {-1, -1, -1}, {1, 1, 1}},
                                    {{0, 1, 2}, {0, 2, 1}, {3, 4, 3}}));
    ASSERT_EQ(exerciseExactCopy(read3dsObject, file), MeshFault::none);
    // Every mode but the vertex plot, which has too few pixels to count.
    for (uint32_t mode = 1; mode < renderModeCount; ++mode) {
        setExerciseView(mode + renderModeCount * 1);  // the second zoom
        drawExerciseFrame();
        EXPECT_GT(litPixels(), 5u) << "mode " << mode;
    }
}
