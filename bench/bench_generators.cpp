// The work of one mouse move while a profile is dragged: the panel redraw,
// then a full rebuild of the current source's mesh with its normals. Both
// must stay far below a frame's time.
#include <benchmark/benchmark.h>

#include <cstring>

#include "shell/view_state.h"
#include "procedural/generators.h"
#include "procedural/profile_panel.h"

namespace {

void setUpProfiles() {
    std::memset(viewState.profileAngles, 0, sizeof viewState.profileAngles);
    viewState.profileAngles[1][0] = 40;
    viewState.profileAngles[1][1] = 200;
    initControlPoints(0x5eed);
    redrawPanel();
}

void BM_RedrawPanel(benchmark::State& state) {
    setUpProfiles();
    for (auto _ : state) {
        redrawPanel();
        benchmark::DoNotOptimize(ProfilePanel[0]);
    }
}
BENCHMARK(BM_RedrawPanel)->Unit(benchmark::kMicrosecond);

// The three Bezier evaluations of one redraw alone (the redraw is mostly
// the clear of the panel image).
void BM_EvaluateProfiles(benchmark::State& state) {
    setUpProfiles();
    const Float3 p[4] = {{10, 20, 0}, {100, 300, 0}, {250, 50, 0}, {390, 380, 0}};
    for (auto _ : state) {
        profileEditor.curvePointCount = 0;
        for (int k = 0; k < profileCount; ++k) evaluateProfile(p[0], p[1], p[2], p[3]);
        benchmark::DoNotOptimize(profileEditor.curvePoints[0]);
    }
}
BENCHMARK(BM_EvaluateProfiles)->Unit(benchmark::kNanosecond);

template <void (*generate)(const GeneratorInputs&)>
void BM_Generate(benchmark::State& state) {
    setUpProfiles();
    for (auto _ : state) {
        generate(generatorInputsOf(viewState));
        benchmark::DoNotOptimize(meshStore.vertexNormals[0]);
    }
}
BENCHMARK(BM_Generate<generateRevolutions>)->Name("BM_GenerateRevolutions")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Generate<generateTubes>)->Name("BM_GenerateTubes")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Generate<generateMixed>)->Name("BM_GenerateMixed")->Unit(benchmark::kMicrosecond);

// One drag step of source 3: redraw, then rebuild.
void BM_DragStepRevolutions(benchmark::State& state) {
    setUpProfiles();
    for (auto _ : state) {
        redrawPanel();
        generateRevolutions(generatorInputsOf(viewState));
        benchmark::DoNotOptimize(meshStore.vertexNormals[0]);
    }
}
BENCHMARK(BM_DragStepRevolutions)->Unit(benchmark::kMicrosecond);

}  // namespace
