// bench/torus_threads [--frames N] [--threads N] [--size 2000|65000] [MODE...]:
// renderFrame on the benchmark tori (2,000 and 65,000 faces, or the one
// --size names) at 1366 x 768, per render mode (default 1, 2, 5, 4, 8), on one
// thread against N threads (default: the cores the process may use, at most
// 16). The two sides draw the same poses in alternating blocks of 10 frames,
// the order turned round every other block, so that both meet the same load
// of a shared machine, each block after an untimed frame; the speed-up is
// the median of the blocks' ratios, the times are the medians of the blocks'
// means. Each block's last frame is hashed on both sides, and a difference
// is reported.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "maps/tex_coords.h"
#include "measure/bench_frames.h"
#include "measure/bench_mesh.h"
#include "mesh/mesh_store.h"
#include "pipeline/frame_workers.h"
#include "pipeline/render_frame.h"
#include "platform/platform.h"
#include "raster/screen.h"
#include "shell/session.h"
#include "shell/view_state.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int blockFrames = 10;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

struct ModeResult {
    double oneMs, manyMs, speedUp;
    bool agree;
};

// One block of frames on `threads` from the pose after `first` frames: the
// mean ms per frame. The frame of the pose before is drawn first, untimed: a
// block follows the other side's, which leaves the workers asleep or the data
// in another core's cache, a cost of the alternation alone.
double timeBlock(uint32_t threads, long first, uint64_t* hash) {
    setFrameThreads(threads);
    resetBenchPose(float(screen.viewHeight) / 3.0f);
    advanceRotation(int32_t(first) - 1);
    renderFrame(viewState);
    advanceRotation();
    const Clock::time_point start = Clock::now();
    for (int f = 0; f < blockFrames; ++f) {
        renderFrame(viewState);
        advanceRotation();
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / blockFrames;
    *hash = hashFrame();
    return ms;
}

ModeResult timeMode(RenderMode mode, long frames, uint32_t threads) {
    viewState.renderMode = mode;
    std::vector<double> one, many, ratio;
    bool agree = true;
    uint64_t hash[2];
    for (uint32_t t : {1u, threads}) timeBlock(t, 0, &hash[0]);   // warm both sides
    for (long first = 0, block = 0; first < frames; first += blockFrames, ++block) {
        double ms[2];
        for (int k = 0; k < 2; ++k) {
            const int side = (block & 1) ? 1 - k : k;
            ms[side] = timeBlock(side ? threads : 1, first, &hash[side]);
        }
        agree = agree && hash[0] == hash[1];
        one.push_back(ms[0]);
        many.push_back(ms[1]);
        ratio.push_back(ms[0] / ms[1]);
    }
    return {median(one), median(many), median(ratio), agree};
}

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "torus_threads: %s\nusage: torus_threads [--frames N] [--threads N] [--size 2000|65000] [MODE...]\n",
                 why);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    long frames = 200;
    uint32_t threads = usableCoreCount() < maxFrameThreads ? usableCoreCount() : maxFrameThreads;
    int onlySize = 0;
    std::vector<int> modes;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--frames") && hasValue) {
            frames = std::atol(argv[++i]);
            if (frames < blockFrames) usage("--frames needs 10 or more");
        } else if (!std::strcmp(argv[i], "--threads") && hasValue) {
            threads = uint32_t(std::atoi(argv[++i]));
            if (threads < 2 || threads > maxFrameThreads) usage("--threads needs 2 to 16");
        } else if (!std::strcmp(argv[i], "--size") && hasValue) {
            onlySize = std::atoi(argv[++i]);
            if (onlySize != 2000 && onlySize != 65000) usage("--size is 2000 or 65000");
        } else {
            char* end = nullptr;
            const long m = std::strtol(argv[i], &end, 10);
            if (!*argv[i] || *end || m < 0 || m >= renderModeCount) usage("a mode is 0 to 13");
            modes.push_back(int(m));
        }
    }
    if (modes.empty()) modes = {1, 2, 5, 4, 8};
    if (!startBenchSession(1366, 768)) {
        std::fprintf(stderr, "torus_threads: no buffers\n");
        return 1;
    }
    std::printf("torus_threads: 1366 x 768, %ld frames a side in blocks of %d, 1 thread against %u; "
                "speed-up = median of the block ratios\n",
                frames, blockFrames, unsigned(threads));
    std::printf("%-7s %-37s %9s %9s %9s\n", "faces", "mode", "1T ms", "NT ms", "speed-up");
    for (int size : {2000, 65000}) {
        if (onlySize && size != onlySize) continue;
        if (size == 2000)
            loadBenchTorus2000();
        else
            loadBenchTorus65000();
        prepareMesh();
        generateTexCoords(viewState.texCoordKind);
        viewState.objectSource = 1;
        for (int m : modes) {
            const ModeResult r = timeMode(RenderMode(m), frames, threads);
            std::printf("%-7u %2d %-34.34s %9.3f %9.3f %8.2fx%s\n", unsigned(meshStore.faceCount), m,
                        renderModeInfo(RenderMode(m)).name, r.oneMs, r.manyMs, r.speedUp,
                        r.agree ? "" : "  FRAMES DIFFER");
            std::fflush(stdout);
        }
    }
    setFrameThreads(1);
    endBenchSession();
    return 0;
}
