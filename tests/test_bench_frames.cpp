// The frame benchmark and the lane check as the program runs them, and golden
// hashes of every built-in source in every mode: any change to a filler, the
// pipeline or the maps that moves one pixel or depth word shows here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "shell/view_state.h"
#include "raster/screen.h"
#include "raster/span_simd.h"
#include "measure/bench_frames.h"

#include "golden_frames.h"

namespace {

constexpr int goldenWidth = 640, goldenHeight = 480;
constexpr long goldenFrames = 3;

// hashFrame after goldenFrames frames from the start pose, at 640 x 480, for
// sources 1 to 5 (rows) and modes 0 to 13 (columns). When a change is meant
// to alter the pictures, the failure message prints the new table.
const uint64_t goldenHashes[5][renderModeCount] = {
#include "bench_frames_golden.inc"
};

}  // namespace

TEST(BenchFrames, GoldenHashesOfEveryBuiltInSourceAndMode) {
    ASSERT_TRUE(startBenchSession(goldenWidth, goldenHeight));
    std::string table;
    int mismatches = 0;
    for (uint8_t source = 1; source < objectSourceCount; ++source) {
        ASSERT_TRUE(loadBenchSource(source, nullptr, 0));
        table += "    {";
        for (int mode = 0; mode < renderModeCount; ++mode) {
            viewState.renderMode = static_cast<RenderMode>(mode);
            timeFrames(goldenFrames);
            const uint64_t h = hashFrame();
            const uint64_t want = goldenHashes[source - 1][mode];
            if (h == want) {
                golden::keepMatchingFrame(h);
            } else {
                ++mismatches;
                const std::string label = "source" + std::to_string(source) + "-mode" + std::to_string(mode);
                ADD_FAILURE() << "source " << int(source) << " mode " << mode << " hashes to " << std::hex << h
                              << golden::reportGoldenMismatch(label, want);
            }
            char word[32];
            std::snprintf(word, sizeof word, "0x%016llxull%s", static_cast<unsigned long long>(h),
                          mode + 1 < renderModeCount ? ", " : "");
            table += word;
        }
        table += "},\n";
    }
    endBenchSession();
    if (mismatches) ADD_FAILURE() << "the table for tests/bench_frames_golden.inc, if the change is meant:\n" << table;
}

TEST(BenchFrames, FourLanesAndOneLaneDrawTheSameFrames) {
    // Every built-in source and mode, then a real file.
    EXPECT_EQ(runVerify(nullptr, goldenWidth, goldenHeight, 2), 0);
    const std::string file = std::string(KALVORIA_TESTDATA_DIR) + "/3ds/glscene-teapot.3ds";
    EXPECT_EQ(runVerify(file.c_str(), goldenWidth, goldenHeight, 1), 0);
    EXPECT_EQ(spanPath, KALVORIA_SIMD ? SpanPath::simd : SpanPath::scalar) << "the check restores the span path";
}

TEST(BenchFrames, BenchmarkWritesOneRecordPerSourceAndModeAndRefusesABadFile) {
    namespace fs = std::filesystem;
    const fs::path json =
        fs::temp_directory_path() / ("kalvoria-bench-" + std::to_string(::getpid()) + ".json");
    testing::internal::CaptureStdout();
    const int code = runBenchmark(nullptr, goldenWidth, goldenHeight, 1, json.string().c_str());
    const std::string table = testing::internal::GetCapturedStdout();
    ASSERT_EQ(code, 0);
    EXPECT_NE(table.find("memset of both buffers"), std::string::npos);
    EXPECT_NE(table.find("Bump and Texture Mapping Pararell"), std::string::npos);
    std::string text;
    {
        std::ifstream in(json);   // closed before the removal: Windows refuses to remove an open file
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    fs::remove(json);
    size_t records = 0;
    for (size_t at = text.find("\"mode\": "); at != std::string::npos; at = text.find("\"mode\": ", at + 1)) ++records;
    EXPECT_EQ(records, size_t(5 * renderModeCount));
    EXPECT_NE(text.find("\"clearedBytes\": " + std::to_string(2 * 640 * 380 * 4)), std::string::npos);

    const std::string missing = std::string(KALVORIA_TESTDATA_DIR) + "/3ds/no-such-file.3ds";
    testing::internal::CaptureStderr();
    EXPECT_EQ(runBenchmark(missing.c_str(), goldenWidth, goldenHeight, 1, nullptr), 1);
    EXPECT_EQ(runVerify(missing.c_str(), goldenWidth, goldenHeight, 1), 1);
    testing::internal::GetCapturedStderr();
}
