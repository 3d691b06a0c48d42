// Replays every finding of the fuzz targets (fuzz/regressions/3ds and asc)
// through the same reader, check, preparation and frame as when it was found,
// and draws each accepted mesh in every render mode besides.
#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace

TEST(FuzzRegressions, EveryFindingIsReadAndDrawnSafely) {
    const std::pair<const char*, ObjectReader> readers[] = {{"3ds", read3dsObject}, {"asc", readAscObject}};
    for (const auto& [folder, reader] : readers) {
        const std::filesystem::path dir = regressionsDir / folder;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || name[0] == '.') continue;
            SCOPED_TRACE(std::string(folder) + "/" + name);
            if (exerciseExactCopy(reader, readTestFile(entry.path())) != MeshFault::none) continue;
            for (uint32_t mode = 0; mode < renderModeCount; ++mode) {
                setExerciseView(mode);
                drawExerciseFrame();
            }
        }
    }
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
