// renderFrame alone on the two tori that the llvmpipe comparison uses, and on
// the teapot, the heart and the tetrahedron as `kalvoria --bench` draws them,
// in every render mode, at 1366 x 768: the harness to profile a mode with, e.g.
//   perf record -g bench/bench_frame_modes --benchmark_filter='Torus65000/2$'
// The mesh turns by one angle step per frame, as in the frame loop.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "measure/bench_mesh.h"
#include "maps/tex_coords.h"
#include "pipeline/render_frame.h"
#include "shell/view_state.h"
#include "raster/screen.h"
#include "measure/bench_frames.h"
#include "shell/session.h"

namespace {

template <void (*load)()>
void BM_Torus(benchmark::State& state) {
    if (!startBenchSession(1366, 768)) {
        state.SkipWithError("no buffers");
        return;
    }
    load();
    prepareMesh();
    generateTexCoords(viewState.texCoordKind);
    viewState.objectSource = 1;
    viewState.renderMode = static_cast<RenderMode>(state.range(0));
    resetBenchPose(float(screen.viewHeight) / 3.0f);
    for (auto _ : state) {
        renderFrame(viewState);
        uint32_t& angle = viewState.rotationAngles[0];
        angle = (angle + 1) & 255u;
    }
    endBenchSession();
}
BENCHMARK(BM_Torus<loadBenchTorus2000>)->Name("Torus2000")->DenseRange(0, 13)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Torus<loadBenchTorus65000>)->Name("Torus65000")->DenseRange(0, 13)->Unit(benchmark::kMillisecond);

// An object source from the start pose of `kalvoria --bench` (source 0: the
// teapot of the test data), one rotation step per frame.
template <uint8_t source>
void BM_Source(benchmark::State& state) {
    if (!startBenchSession(1366, 768)) {
        state.SkipWithError("no buffers");
        return;
    }
    std::vector<uint8_t> file;
    if (source == 0) {
        std::ifstream in(KALVORIA_TESTDATA_DIR "/3ds/glscene-teapot.3ds", std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!loadBenchSource(source, file.data(), static_cast<uint32_t>(file.size()))) {
        state.SkipWithError("no mesh");
        endBenchSession();
        return;
    }
    viewState.renderMode = static_cast<RenderMode>(state.range(0));
    resetBenchPose();
    for (auto _ : state) {
        renderFrame(viewState);
        advanceRotation();
    }
    endBenchSession();
}
BENCHMARK(BM_Source<0>)->Name("Teapot")->DenseRange(0, 13)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Source<1>)->Name("Heart")->DenseRange(0, 13)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Source<2>)->Name("Tetrahedron")->DenseRange(0, 13)->Unit(benchmark::kMillisecond);

// The clear alone: renderFrame over an empty mesh.
void BM_ClearAlone(benchmark::State& state) {
    if (!startBenchSession(1366, 768)) return;
    loadBenchSource(1, nullptr, 0);
    viewState.renderMode = RenderMode::flat;
    meshStore.vertexCount = 0;
    meshStore.faceCount = 0;
    for (auto _ : state) renderFrame(viewState);
    endBenchSession();
}
BENCHMARK(BM_ClearAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
