// The span routines, four lanes against one, on spans of 4, 16, 64 and 512
// pixels; the per-frame transform; the preparation of the largest mesh.
//
// Every span call passes its depth test at every pixel (the worst case: both
// stores happen), on one of 16 rows in turn, so the rows stay in the cache and
// the figure is the span's own cost. The counter `per_pixel` is the time per
// pixel written. Run with --benchmark_filter=Span/simd/64 and the like.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "measure/bench_mesh.h"
#include "maps/textures.h"
#include "mesh/mesh_store.h"
#include "maths/rotation.h"
#include "maps/lights.h"
#include "../tests/raster_calls.h"
#include "raster/screen.h"

namespace {

constexpr int benchScreenWidth = 1366;
constexpr int benchScreenHeight = 768;
constexpr int spanRows = 16;
constexpr int spanStart = 17;   // an odd column, so the groups of four are not aligned

struct SpanBuffers {
    std::vector<uint32_t> frame;
    std::vector<int32_t> depth;
    SpanBuffers() {
        setScreenGeometry(benchScreenWidth, benchScreenHeight);
        const size_t words = size_t(benchScreenWidth) * benchScreenHeight;
        frame.assign(words, 0);
        depth.assign(words, 0);
    }
    void fillDepth(int32_t word) { std::fill(depth.begin(), depth.end(), word); }
};

// Depths that fall by one step each time the rows come round again, so every
// pixel passes; the rows are cleared again before the depths run out.
struct FallingDepth {
    int32_t start, step, floor;
    int32_t z;
    int row = 0;
    template <typename Refill>
    void next(Refill&& refill) {
        if (++row < spanRows) return;
        row = 0;
        z -= step;
        if (z < floor) {
            refill();
            z = start;
        }
    }
};

void setPixelCounter(benchmark::State& state, int pixels) {
    state.counters["per_pixel"] =
        benchmark::Counter(double(pixels), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <bool simd>
void BM_FlatSpan(benchmark::State& state) {
    const int n = int(state.range(0));
    SpanBuffers b;
    const int32_t clear = 0x13880000;
    b.fillDepth(clear);
    FallingDepth d{0x7FFF00, 1, 0x100, 0x7FFF00};
    for (auto _ : state) {
        const int16_t x0 = spanStart, x1 = int16_t(spanStart + n), y = int16_t(d.row);
        if constexpr (simd)
            fillFlatSpanSimd(b.frame.data(), b.depth.data(), d.z, d.z, x0, x1, y, 0x00C08040u);
        else
            fillFlatSpanScalar(b.frame.data(), b.depth.data(), d.z, d.z, x0, x1, y, 0x00C08040u);
        d.next([&] { b.fillDepth(clear); });
    }
    benchmark::DoNotOptimize(b.frame.data());
    setPixelCounter(state, n);
}

template <bool simd>
void BM_GouraudSpan(benchmark::State& state) {
    const int n = int(state.range(0));
    SpanBuffers b;
    const int32_t clear = 0x13880000;
    b.fillDepth(clear);
    FallingDepth d{0x7FFF00, 1, 0x100, 0x7FFF00};
    for (auto _ : state) {
        const int16_t x0 = spanStart, x1 = int16_t(spanStart + n), y = int16_t(d.row);
        if constexpr (simd)
            fillGouraudSpanSimd(b.frame.data(), b.depth.data(), d.z, d.z, y, x0, 10, 200, 30, x1, 250, 20, 180);
        else
            fillGouraudSpanScalar(b.frame.data(), b.depth.data(), d.z, d.z, y, x0, 10, 200, 30, x1, 250, 20, 180);
        d.next([&] { b.fillDepth(clear); });
    }
    benchmark::DoNotOptimize(b.frame.data());
    setPixelCounter(state, n);
}

// One texel per pixel along u, a slow drift in v: the access pattern of a
// texture seen at about its own size. The map is the stripe texture.
template <bool simd>
void BM_MappedSpan(benchmark::State& state) {
    const int n = int(state.range(0));
    SpanBuffers b;
    buildStripeTexture();
    const int32_t clear = 0x13880000;
    b.fillDepth(clear);
    FallingDepth d{0x7FFF00, 1, 0x100, 0x7FFF00};
    const int32_t uL = 3 * 256, uR = (3 + n) * 256, vL = 100 * 256, vR = (100 + n / 4) * 256;
    for (auto _ : state) {
        const int16_t x0 = spanStart, x1 = int16_t(spanStart + n), y = int16_t(d.row);
        if constexpr (simd)
            fillMappedSpanSimd(b.frame.data(), x0, x1, y, TextureMap, uL, vL, uR, vR, d.z, d.z, b.depth.data());
        else
            fillMappedSpanScalar(b.frame.data(), x0, x1, y, TextureMap, uL, vL, uR, vR, d.z, d.z, b.depth.data());
        d.next([&] { b.fillDepth(clear); });
    }
    benchmark::DoNotOptimize(b.frame.data());
    setPixelCounter(state, n);
}

// Mode 7: a texture texel times an environment texel, both walked one texel per pixel.
template <bool simd>
void BM_DoubleTextureSpan(benchmark::State& state) {
    const int n = int(state.range(0));
    SpanBuffers b;
    buildStripeTexture();
    const int32_t clear = 0x13880000;
    b.fillDepth(clear);
    FallingDepth d{0x7FFF00, 1, 0x100, 0x7FFF00};
    const int32_t tuL = 3 * 256, tuR = (3 + n) * 256, tvL = 100 * 256, tvR = (100 + n / 4) * 256;
    const int32_t nuL = 40 * 256, nuR = (40 + n / 2) * 256, nvL = 200 * 256, nvR = (200 + n / 8) * 256;
    for (auto _ : state) {
        const int16_t x0 = spanStart, x1 = int16_t(spanStart + n), y = int16_t(d.row);
        if constexpr (simd)
            fillDoubleTextureSpanSimd(b.frame.data(), y, x0, x1, tuL, tvL, nuL, nvL, d.z, tuR, tvR, nuR, nvR, d.z,
                                      EnvironmentMap, TextureMap, b.depth.data());
        else
            fillDoubleTextureSpanScalar(b.frame.data(), y, x0, x1, tuL, tvL, nuL, nvL, d.z, tuR, tvR, nuR, nvR, d.z,
                                        EnvironmentMap, TextureMap, b.depth.data());
        d.next([&] { b.fillDepth(clear); });
    }
    benchmark::DoNotOptimize(b.frame.data());
    setPixelCounter(state, n);
}

template <bool simd>
void BM_FlatSpanFloatDepth(benchmark::State& state) {
    const int n = int(state.range(0));
    SpanBuffers b;
    const float clear = 6000.1f;
    auto refill = [&] {
        for (auto& w : b.depth) std::memcpy(&w, &clear, 4);
    };
    refill();
    // Falls by 1/64 per round of rows from 6000 to 1000: exact steps, all passing.
    int32_t level = 6000 * 64;
    int row = 0;
    float* depth = reinterpret_cast<float*>(b.depth.data());
    for (auto _ : state) {
        const float z = float(level) / 64.0f;
        const int16_t x0 = spanStart, x1 = int16_t(spanStart + n), y = int16_t(row);
        if constexpr (simd)
            fillFlatSpanFloatDepthSimd(b.frame.data(), depth, z, z, x0, x1, y, 0x00C08040u);
        else
            fillFlatSpanFloatDepthScalar(b.frame.data(), depth, z, z, x0, x1, y, 0x00C08040u);
        if (++row == spanRows) {
            row = 0;
            if (--level < 1000 * 64) {
                refill();
                level = 6000 * 64;
            }
        }
    }
    benchmark::DoNotOptimize(b.frame.data());
    setPixelCounter(state, n);
}

// Modes 4, 8 and 6: the bump look-up, the bump look-up times a texel, a texel
// times the colour; texture and normal coordinates walked as in mode 7.
enum class MapSpan { bump, bumpTexture, gouraudTexture };
template <bool simd, MapSpan kind>
void BM_MapRowSpan(benchmark::State& state) {
    const int n = int(state.range(0));
    SpanBuffers b;
    buildStripeTexture();
    const int32_t clear = 0x13880000;
    b.fillDepth(clear);
    FallingDepth d{0x7FFF00, 1, 0x100, 0x7FFF00};
    const RasterTarget t = wholeTarget(b.frame.data(), b.depth.data(), benchScreenWidth, benchScreenHeight - 100);
    const SpanPath path = simd ? SpanPath::simd : SpanPath::scalar;
    const FaceMaps maps{EnvironmentMap, TextureMap, BumpSlopeMap, framedOrigin(FramedEnvironmentMap)};
    const int32_t tuL = 3 * 256, tuR = (3 + n) * 256, tvL = 100 * 256, tvR = (100 + n / 4) * 256;
    const int32_t nuL = 40 * 256, nuR = (40 + n / 2) * 256, nvL = 200 * 256, nvR = (200 + n / 8) * 256;
    for (auto _ : state) {
        const int32_t x0 = spanStart, x1 = spanStart + n, y = d.row;
        if constexpr (kind == MapSpan::bump) {
            fillBumpRow(t, path, y, {x0, {d.z, tuL, tvL, nuL, nvL}, 0}, {x1, {d.z, tuR, tvR, nuR, nvR}, 0}, maps);
        } else if constexpr (kind == MapSpan::bumpTexture) {
            fillBumpTextureRow(t, path, y, {x0, {d.z, tuL, tvL, nuL, nvL, tuL, tvL}, 0},
                               {x1, {d.z, tuR, tvR, nuR, nvR, tuR, tvR}, 0}, maps);
        } else {
            fillGouraudTextureRow(t, path, y, {x0, {d.z, 10 * 256, 200 * 256, 30 * 256, tuL, tvL}, 0},
                                  {x1, {d.z, 250 * 256, 20 * 256, 180 * 256, tuR, tvR}, 0}, maps);
        }
        d.next([&] { b.fillDepth(clear); });
    }
    benchmark::DoNotOptimize(b.frame.data());
    setPixelCounter(state, n);
}
template <bool simd> void BM_BumpSpan(benchmark::State& s) { BM_MapRowSpan<simd, MapSpan::bump>(s); }
template <bool simd> void BM_BumpTextureSpan(benchmark::State& s) { BM_MapRowSpan<simd, MapSpan::bumpTexture>(s); }
template <bool simd> void BM_GouraudTextureSpan(benchmark::State& s) {
    BM_MapRowSpan<simd, MapSpan::gouraudTexture>(s);
}

#define SPAN_BENCHMARK(fn)                                                                   \
    BENCHMARK(fn<true>)->Name(#fn "/simd")->Arg(4)->Arg(16)->Arg(64)->Arg(512);              \
    BENCHMARK(fn<false>)->Name(#fn "/scalar")->Arg(4)->Arg(16)->Arg(64)->Arg(512)

SPAN_BENCHMARK(BM_FlatSpan);
SPAN_BENCHMARK(BM_GouraudSpan);
SPAN_BENCHMARK(BM_MappedSpan);
SPAN_BENCHMARK(BM_DoubleTextureSpan);
SPAN_BENCHMARK(BM_FlatSpanFloatDepth);
SPAN_BENCHMARK(BM_BumpSpan);
SPAN_BENCHMARK(BM_BumpTextureSpan);
SPAN_BENCHMARK(BM_GouraudTextureSpan);

// The per-frame rotation of every vertex normal and the rotation, scale and
// shift of every vertex, on the 65,000-face torus (32,500 vertices).
void BM_TransformFrame(benchmark::State& state) {
    loadBenchTorus65000();
    prepareMesh();
    const uint32_t angles[3] = {37, 11, 5};
    const Matrix3 r = buildRotationMatrix(angles);
    const Matrix3 s = scaleMatrix(r, 334.0f);
    const uint32_t count = meshStore.vertexCount;
    for (auto _ : state) {
        transformPoints(r, meshStore.vertexNormals, meshStore.viewNormals, count);
        transformAndShiftPoints(s, meshStore.vertices, meshStore.viewVertices, count, {683.0f, 384.0f, 1000.0f});
        benchmark::DoNotOptimize(meshStore.viewVertices[0]);
    }
    state.counters["per_vertex"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TransformFrame)->Unit(benchmark::kMicrosecond);

// Unit box, face normals and vertex normals of a 65,535-face mesh, each time
// from the same raw torus (restoring its vertices is a copy of 390 kB).
void BM_PrepareMesh65535(benchmark::State& state) {
    loadBenchTorus65535();
    const std::vector<Float3> raw(meshStore.vertices, meshStore.vertices + meshStore.vertexCount);
    for (auto _ : state) {
        std::memcpy(meshStore.vertices, raw.data(), raw.size() * sizeof(Float3));
        prepareMesh();
        benchmark::DoNotOptimize(meshStore.vertexNormals[0]);
    }
}
BENCHMARK(BM_PrepareMesh65535)->Unit(benchmark::kMillisecond);

}  // namespace
