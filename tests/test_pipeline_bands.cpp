// The frame drawn in bands on several threads is the one-thread frame, word
// for word: every mode of every built-in source, the tori and every test
// file, with and without trails, on 1, 2, 3, 7 and 15 threads; the fade's
// runs on pictures where their guesses are wrong; the pool's phases.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "measure/bench_mesh.h"
#include "maps/tex_coords.h"
#include "mesh/mesh_store.h"
#include "mesh_test_support.h"
#include "pipeline/frame_workers.h"
#include "pipeline/render_frame.h"
#include "shell/view_state.h"
#include "raster/screen.h"
#include "measure/bench_frames.h"

namespace {

const uint32_t threadCounts[] = {1, 2, 3, 7, 15};

// FNV-1a over the words of both whole buffers, the rows below the picture included.
uint64_t hashBuffers() {
    const size_t words = size_t(screen.screenWidth) * screen.screenHeight;
    uint64_t h = 0xCBF29CE484222325ull;
    for (const uint32_t* p : {static_cast<const uint32_t*>(FrameBuffer), reinterpret_cast<const uint32_t*>(DepthBuffer)})
        for (size_t i = 0; i < words; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

void clearBuffers() {
    const size_t bytes = size_t(screen.screenWidth) * screen.screenHeight * 4;
    std::memset(FrameBuffer, 0, bytes);
    std::memset(DepthBuffer, 0, bytes);
    forgetLastFrame();
}

// The hashes after each of `frames` frames of the current mesh in the
// current mode from cleared buffers, the turn large enough that the frames differ.
std::vector<uint64_t> drawFrames(uint32_t threads, int frames) {
    EXPECT_TRUE(setFrameThreads(threads));
    clearBuffers();
    resetBenchPose();
    std::vector<uint64_t> hashes;
    for (int i = 0; i < frames; ++i) {
        renderFrame(viewState);
        hashes.push_back(hashBuffers());
        uint32_t& angle = viewState.rotationAngles[i % 3];
        angle = (angle + 37u) & 255u;
    }
    return hashes;
}

// Every mode, trails off then on: the same hashes on every thread count.
void expectEveryThreadCountAgrees(const std::string& what) {
    const uint32_t suiteThreads = frameThreads();
    for (int trails = 0; trails < 2; ++trails) {
        for (int mode = 0; mode < renderModeCount; ++mode) {
            viewState.renderMode = static_cast<RenderMode>(mode);
            resetBenchPose();
            viewState.trailsEnabled = trails ? 255 : 0;
            const int frames = trails ? 3 : 2;
            const std::vector<uint64_t> one = drawFrames(1, frames);
            for (uint32_t threads : threadCounts) {
                if (threads == 1) continue;
                viewState.trailsEnabled = trails ? 255 : 0;
                EXPECT_EQ(drawFrames(threads, frames), one)
                    << what << ", mode " << mode << (trails ? " with trails" : "") << ", " << threads << " threads";
            }
        }
    }
    viewState.trailsEnabled = 0;
    setFrameThreads(suiteThreads);
}

// An odd width (the fade's groups then straddle rows) and a few hundred rows.
constexpr int bandsWidth = 641, bandsHeight = 480;

class FrameBands : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(startBenchSession(bandsWidth, bandsHeight)); }
    void TearDown() override { endBenchSession(); }
};

}  // namespace

TEST_F(FrameBands, BuiltInSourcesAgreeOnEveryThreadCount) {
    for (uint8_t source = 1; source < objectSourceCount; ++source) {
        ASSERT_TRUE(loadBenchSource(source, nullptr, 0));
        expectEveryThreadCountAgrees("source " + std::to_string(source));
    }
}

TEST_F(FrameBands, ToriAgreeOnEveryThreadCount) {
    for (int size : {2000, 65000}) {
        if (size == 2000) loadBenchTorus2000(); else loadBenchTorus65000();
        viewState.objectSource = 0;
        prepareMesh();
        generateTexCoords(viewState.texCoordKind);
        expectEveryThreadCountAgrees("torus of " + std::to_string(meshStore.faceCount) + " faces");
    }
}

// A frame clears only where the frame before drew. Frame after frame, in
// random modes, poses and zooms (from a speck to faces far past every edge of
// the view), now and then with trails, each frame's words are those of the
// same frame drawn on buffers cleared whole: on one thread and in bands, for
// a file's mesh, a generator's (with its selection box) and a torus.
TEST_F(FrameBands, ClearingWhereTheFrameBeforeDrewGivesTheWholeClearsWords) {
    const size_t words = size_t(screen.screenWidth) * screen.viewHeight;
    const float scales[] = {0.05f, 0.5f, 1.0f, 3.0f, 40.0f};
    uint32_t state = 2024;
    auto next = [&state](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    for (int source : {1, 3, 0}) {
        if (source == 0) {
            loadBenchTorus2000();
            viewState.objectSource = 0;
            prepareMesh();
            generateTexCoords(viewState.texCoordKind);
        } else {
            ASSERT_TRUE(loadBenchSource(static_cast<uint8_t>(source), nullptr, 0));
        }
        for (uint32_t threads : {1u, 4u}) {
            ASSERT_TRUE(setFrameThreads(threads));
            resetBenchPose();
            const float scale = viewState.viewScale;
            for (int frame = 0; frame < 60; ++frame) {
                viewState.renderMode = static_cast<RenderMode>(next(renderModeCount));
                viewState.viewScale = scale * scales[next(5)];
                for (uint32_t& angle : viewState.rotationAngles) angle = next(256);
                viewState.trailsEnabled = next(8) == 0 ? 255 : 0;
                renderFrame(viewState);
                if (viewState.trailsEnabled) continue;
                const std::vector<uint32_t> frameWords(FrameBuffer, FrameBuffer + words);
                const std::vector<int32_t> depthWords(DepthBuffer, DepthBuffer + words);
                forgetLastFrame();
                renderFrame(viewState);
                const auto frameDiff = std::mismatch(frameWords.begin(), frameWords.end(), FrameBuffer).first;
                const auto depthDiff = std::mismatch(depthWords.begin(), depthWords.end(), DepthBuffer).first;
                const size_t at = std::min(size_t(frameDiff - frameWords.begin()), size_t(depthDiff - depthWords.begin()));
                ASSERT_EQ(at, words) << "source " << source << ", " << threads << " threads, frame " << frame << ", mode "
                                     << int(viewState.renderMode) << ": word (" << at % screen.screenWidth << ", "
                                     << at / screen.screenWidth << ")";
            }
        }
    }
    viewState.trailsEnabled = 0;
    setFrameThreads(1);
}

// Every test file, each a test of its own so that they run side by side.
std::vector<std::string> drawableTestFiles() {
    std::vector<std::string> files;
    for (const char* folder : {"3ds", "asc"})
        for (const auto& path : testFiles(folder)) files.push_back(path.string());
    return files;
}

class FrameBandsFile : public FrameBands, public testing::WithParamInterface<std::string> {};

TEST_P(FrameBandsFile, AgreesOnEveryThreadCount) {
    const Bytes bytes = readTestFile(GetParam());
    if (!loadBenchSource(0, bytes.data(), static_cast<uint32_t>(bytes.size()))) GTEST_SKIP() << "nothing to draw";
    expectEveryThreadCountAgrees(std::filesystem::path(GetParam()).filename().string());
}

INSTANTIATE_TEST_SUITE_P(TestData, FrameBandsFile, testing::ValuesIn(drawableTestFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = std::filesystem::path(info.param).filename().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// The fade cut into runs, on pictures where the guess each run starts from
// (the previous picture before it) is wrong: noise, which takes rows to
// settle, and bright rows at the cuts. Also the program's own screen size.
TEST(FrameBandsFade, RunsSettleToTheOneThreadFade) {
    for (int width : {1366, 641, 404}) {
        ASSERT_TRUE(startBenchSession(width, 768));
        loadBenchSource(2, nullptr, 0);
        viewState.renderMode = RenderMode::flat;
        viewState.trailsEnabled = 255;
        const size_t words = size_t(screen.screenWidth) * screen.screenHeight;
        std::vector<uint32_t> picture(words);
        uint32_t state = 12345;
        for (int kind = 0; kind < 3; ++kind) {
            for (size_t i = 0; i < words; ++i) {
                state = state * 1664525u + 1013904223u;
                const size_t row = i / screen.screenWidth;
                picture[i] = kind == 0 ? state : kind == 1 ? (row % 44 < 3 ? 0xFFFFFFFFu : 0u) : (state & 0x01010101u) * 0xFF;
            }
            std::vector<uint64_t> hashes;
            for (uint32_t threads : threadCounts) {
                ASSERT_TRUE(setFrameThreads(threads));
                std::memcpy(FrameBuffer, picture.data(), words * 4);
                std::memset(DepthBuffer, 0, words * 4);
                forgetLastFrame();
                resetBenchPose();
                viewState.trailsEnabled = 255;
                for (int frame = 0; frame < 3; ++frame) renderFrame(viewState);
                hashes.push_back(hashBuffers());
                EXPECT_EQ(hashes.back(), hashes.front()) << width << " wide, picture " << kind << ", " << threads << " threads";
            }
        }
        endBenchSession();
    }
    setFrameThreads(1);
}

namespace {
// Per phase, which items ran and how often; the closing step checks that its
// phase is complete and the next not begun.
std::atomic<uint32_t> itemRuns[3][maxPhaseItems];
std::atomic<uint32_t> closings{0};
std::atomic<uint32_t> misordered{0};
uint32_t jobThreads = 0;
// One item per thread, then three, then four (at 16 threads the most a phase may have).
const uint32_t itemsPerThread[3] = {1, 3, 4};
uint32_t phaseItemCount(int p) { return std::min(jobThreads * itemsPerThread[p], maxPhaseItems); }
template <int P>
void countItem(uint32_t item, uint32_t items) {
    if (items != phaseItemCount(P)) ++misordered;
    if (P > 0)
        for (uint32_t k = 0; k < phaseItemCount(P - 1); ++k)
            if (itemRuns[P - 1][k].load() != 1) ++misordered;   // the phase before is complete
    ++itemRuns[P][item];
}
void closePhaseOne() {
    for (uint32_t k = 0; k < phaseItemCount(1); ++k)
        if (itemRuns[1][k].load() != 1) ++misordered;
    for (uint32_t k = 0; k < phaseItemCount(2); ++k)
        if (itemRuns[2][k].load() != 0) ++misordered;
    ++closings;
}
const FramePhase countingPhases[] = {{countItem<0>, nullptr, itemsPerThread[0]},
                                     {countItem<1>, closePhaseOne, itemsPerThread[1]},
                                     {countItem<2>, nullptr, itemsPerThread[2]}};
}  // namespace

TEST(FrameWorkers, EveryItemOfEveryPhaseRunsOnceInPhaseOrder) {
    for (uint32_t threads : {1u, 2u, 5u, 16u, 3u}) {
        ASSERT_TRUE(setFrameThreads(threads));
        EXPECT_EQ(frameThreads(), threads);
        jobThreads = threads;
        for (int job = 0; job < 50; ++job) {
            for (auto& phase : itemRuns)
                for (auto& runs : phase) runs = 0;
            closings = 0;
            runFrameJob(countingPhases, 3);
            for (int p = 0; p < 3; ++p) {
                EXPECT_EQ(phaseItems(countingPhases[p], threads), phaseItemCount(p));
                for (uint32_t k = 0; k < maxPhaseItems; ++k)
                    EXPECT_EQ(itemRuns[p][k].load(), k < phaseItemCount(p) ? 1u : 0u) << "phase " << p << " item " << k;
            }
            EXPECT_EQ(closings.load(), 1u);
        }
        EXPECT_EQ(misordered.load(), 0u) << threads << " threads";
    }
    EXPECT_TRUE(setFrameThreads(40));
    EXPECT_EQ(frameThreads(), maxFrameThreads);
    stopFrameWorkers();
    EXPECT_EQ(frameThreads(), 1u);
    setFrameThreads(0);
    EXPECT_EQ(frameThreads(), 1u);
}
