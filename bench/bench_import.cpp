// Opening a mesh past the 16-bit limits: a sphere of 199,808 faces as a
// binary PLY file (imported in the child process, then welded and simplified)
// and as a 3DS file of four objects (our reader, then the same fitting), to
// at most 65,535 faces; the whole load, as the program does it at start.
#include <benchmark/benchmark.h>

#include "../tests/import_fixtures.h"
#include "shell/load_object.h"

namespace {

Bytes fourObject3ds(const LargeMesh& sphere) {
    Bytes objects;
    const size_t quarter = sphere.faces.size() / 4;
    for (size_t part = 0; part < 4; ++part) {
        std::vector<Float3> v;
        std::vector<Face> f;
        std::vector<int32_t> slot(sphere.vertices.size(), -1);
        for (size_t i = part * quarter; i < (part + 1) * quarter; ++i) {
            uint16_t k[3];
            int j = 0;
            for (uint32_t index : {sphere.faces[i].a, sphere.faces[i].b, sphere.faces[i].c}) {
                if (slot[index] < 0) {
                    slot[index] = int32_t(v.size());
                    v.push_back(sphere.vertices[index]);
                }
                k[j++] = uint16_t(slot[index]);
            }
            f.push_back({k[0], k[1], k[2]});
        }
        objects = cat({objects, meshObject("part", v, f)});
    }
    return file3ds(objects);
}

void openLarge(benchmark::State& state, const Bytes& file, const char* extension) {
    for (auto _ : state) {
        ObjectLoad load = loadObjectBytes(file.data(), uint32_t(file.size()), extension, defaultLoadRules);
        if (load.fault != MeshFault::none || load.fit.kind != MeshFitKind::simplified) {
            state.SkipWithError("not simplified");
            return;
        }
        prepareMesh();
        benchmark::DoNotOptimize(meshStore.faceCount);
    }
    state.counters["faces"] = meshStore.faceCount;
}

void BM_OpenSimplifiedPly(benchmark::State& state) {
#if KALVORIA_HAVE_ASSIMP
    const LargeMesh sphere = largeSphere();
    openLarge(state, writeBinaryPly(sphere.vertices, sphere.faces), "ply");
#else
    state.SkipWithError("built without the importer");
#endif
}
BENCHMARK(BM_OpenSimplifiedPly)->Unit(benchmark::kMillisecond);

void BM_OpenSimplified3ds(benchmark::State& state) {
    openLarge(state, fourObject3ds(largeSphere()), "3ds");
}
BENCHMARK(BM_OpenSimplified3ds)->Unit(benchmark::kMillisecond);

}  // namespace
