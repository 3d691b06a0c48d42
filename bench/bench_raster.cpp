// The integer triangle fillers, four-wide SSE2 spans against one-wide scalar
// spans, in one run: each filler on small, medium and large triangles, and
// renderFrame per shaded mode on the heart object, the tetrahedron and the
// largest test file at 1366 x 768.
//
// Every filler iteration draws its triangles nearer than the last, so every
// pixel passes the depth test; items processed are pixels drawn. Compare the
// `/simd` and `/scalar` rows of the same name for the ratio.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "maps/lights.h"
#include "maps/random_source.h"
#include "maps/tex_coords.h"
#include "maps/textures.h"
#include "mesh/builtin_objects.h"
#include "mesh/mesh_store.h"
#include "mesh/object_reader.h"
#include "pipeline/render_frame.h"
#include "shell/view_state.h"
#include "../tests/raster_calls.h"
#include "raster/screen.h"

namespace {

constexpr int benchWidth = 1366, benchHeight = 768;

struct Buffers {
    std::vector<uint32_t> frame;
    std::vector<int32_t> depth;
};

Buffers& buffers() {
    static Buffers b;
    if (b.frame.empty()) {
        setScreenGeometry(benchWidth, benchHeight);
        b.frame.assign(static_cast<size_t>(benchWidth) * benchHeight, 0);
        b.depth.assign(b.frame.size(), static_cast<int32_t>(integerDepthClear));
        FrameBuffer = b.frame.data();
        DepthBuffer = b.depth.data();
    }
    return b;
}

void buildMaps() {
    static bool built = false;
    if (built) return;
    lightSet = startLightSet;
    normaliseLights();
    buildEnvironmentMap();
    buildLightMap();
    seedRandom(1234);
    buildBumpMap(viewState.bumpSource);
    buildStripeTexture();
    built = true;
}

struct BenchTriangle {
    std::array<int16_t, 6> xy;
    std::array<uint32_t, 3> extra;   // colours or map coordinates
};

// Sixteen triangles with legs of about `size` pixels, both windings, spread over the screen.
std::vector<BenchTriangle> triangles(int size) {
    std::mt19937 rng(static_cast<uint32_t>(size));
    std::vector<BenchTriangle> out;
    for (int n = 0; n < 16; ++n) {
        int cx = static_cast<int>(rng() % (benchWidth - size)) + size / 2;
        int cy = static_cast<int>(rng() % (benchHeight - 100 - size)) + size / 2;
        BenchTriangle t;
        for (int k = 0; k < 3; ++k) {
            t.xy[2 * k] = static_cast<int16_t>(cx + static_cast<int>(rng() % (size + 1)) - size / 2);
            t.xy[2 * k + 1] = static_cast<int16_t>(cy + static_cast<int>(rng() % (size + 1)) - size / 2);
            t.extra[k] = static_cast<uint32_t>(rng());
        }
        out.push_back(t);
    }
    return out;
}

enum class Filler { flat, gouraud, mapped, bump, gouraudTexture, doubleTexture, bumpTexture };

void drawTriangle(Filler filler, const BenchTriangle& t, int16_t z) {
    Buffers& b = buffers();
    ScreenPoint p[3];
    for (int k = 0; k < 3; ++k) p[k] = packScreenPoint(t.xy[2 * k], t.xy[2 * k + 1]);
    const int16_t z1 = static_cast<int16_t>(z - 1);
    auto shade = [](uint32_t c, int16_t zz) {
        return GouraudVertexShade{static_cast<uint16_t>(c & 0xFF), static_cast<uint16_t>(c >> 8 & 0xFF),
                                  static_cast<uint16_t>(c >> 16 & 0xFF), zz};
    };
    auto coord = [](uint32_t c) {
        return packMapCoord(static_cast<int16_t>(c % 512), static_cast<int16_t>((c >> 16) % 512));
    };
    switch (filler) {
        case Filler::flat:
            fillFlatTriangle(b.frame.data(), b.depth.data(), p[0], p[1], p[2], z, z1, z, t.extra[0]);
            break;
        case Filler::gouraud: {
            fillGouraudTriangle(b.frame.data(), b.depth.data(), p[0], p[1], p[2], shade(t.extra[0], z),
                                shade(t.extra[1], z1), shade(t.extra[2], z));
            break;
        }
        case Filler::mapped: {
            fillMappedTriangle(b.frame.data(), EnvironmentMap, b.depth.data(), p[0], p[1], p[2], coord(t.extra[0]),
                               coord(t.extra[1]), coord(t.extra[2]), z, z1, z);
            break;
        }
        // The combined fillers take the same coordinates for the texture and the normal.
        case Filler::bump:
            fillBumpTriangle(b.frame.data(), EnvironmentMap, BumpMap, p[0], p[1], p[2], coord(t.extra[0]),
                             coord(t.extra[1]), coord(t.extra[2]), coord(t.extra[0]), coord(t.extra[1]),
                             coord(t.extra[2]), z, z1, z, b.depth.data());
            break;
        case Filler::gouraudTexture:
            fillGouraudTextureTriangle(b.frame.data(), b.depth.data(), TextureMap, p[0], p[1], p[2],
                                       shade(t.extra[0], z), shade(t.extra[1], z1), shade(t.extra[2], z),
                                       coord(t.extra[0]), coord(t.extra[1]), coord(t.extra[2]));
            break;
        case Filler::doubleTexture:
            fillDoubleTextureTriangle(b.frame.data(), EnvironmentMap, TextureMap, p[0], p[1], p[2], coord(t.extra[0]),
                                      coord(t.extra[1]), coord(t.extra[2]), coord(t.extra[0]), coord(t.extra[1]),
                                      coord(t.extra[2]), z, z1, z, b.depth.data());
            break;
        case Filler::bumpTexture:
            fillBumpTextureTriangle(b.frame.data(), EnvironmentMap, BumpMap, p[0], p[1], p[2], coord(t.extra[0]),
                                    coord(t.extra[1]), coord(t.extra[2]), coord(t.extra[0]), coord(t.extra[1]),
                                    coord(t.extra[2]), z, z1, z, b.depth.data(), TextureMap, coord(t.extra[0]),
                                    coord(t.extra[1]), coord(t.extra[2]));
            break;
    }
}

// The bump, Gouraud-texture and bump-texture fillers run one pixel at a time whatever `spanPath` says.
bool hasFourWideSpan(Filler f) {
    return f != Filler::bump && f != Filler::gouraudTexture && f != Filler::bumpTexture;
}

void clearDepth() {
    Buffers& b = buffers();
    std::fill(b.depth.begin(), b.depth.end(), static_cast<int32_t>(integerDepthClear));
}

int64_t pixelsDrawn(Filler filler, const std::vector<BenchTriangle>& set) {
    clearDepth();
    int64_t n = 0;
    for (const BenchTriangle& t : set) {
        drawTriangle(filler, t, 30000);
        for (int32_t d : buffers().depth) n += d != static_cast<int32_t>(integerDepthClear);
        clearDepth();
    }
    return n;
}

void BM_Filler(benchmark::State& state, Filler filler, int size, SpanPath path) {
    buildMaps();
    const std::vector<BenchTriangle> set = triangles(size);
    const SpanPath saved = spanPath;
    spanPath = path;
    const int64_t perIteration = pixelsDrawn(filler, set);
    clearDepth();
    int16_t z = 32000;
    for (auto _ : state) {
        for (const BenchTriangle& t : set) drawTriangle(filler, t, z);
        z = static_cast<int16_t>(z - 2);   // nearer than every depth of the last iteration
        if (z < -32000) {
            state.PauseTiming();
            clearDepth();
            z = 32000;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(buffers().frame.data());
    }
    state.SetItemsProcessed(state.iterations() * perIteration);
    spanPath = saved;
}

void registerFillers() {
    const std::pair<const char*, Filler> fillers[] = {
        {"flat", Filler::flat},
        {"gouraud", Filler::gouraud},
        {"mapped", Filler::mapped},
        {"bump", Filler::bump},
        {"gouraudTexture", Filler::gouraudTexture},
        {"doubleTexture", Filler::doubleTexture},
        {"bumpTexture", Filler::bumpTexture}};
    const std::pair<const char*, int> sizes[] = {{"small8", 8}, {"medium40", 40}, {"large300", 300}};
    for (auto [fname, filler] : fillers)
        for (auto [sname, size] : sizes)
            for (auto [pname, path] : {std::pair{"simd", SpanPath::simd}, std::pair{"scalar", SpanPath::scalar}}) {
                if (!hasFourWideSpan(filler) && path == SpanPath::scalar) continue;   // one span only
                std::string name = std::string("BM_Filler/") + fname + "/" + sname + "/" + pname;
                benchmark::RegisterBenchmark(name.c_str(), BM_Filler, filler, size, path);
            }
}

// ---- whole frames ----

enum class Object { heart, tetrahedron, largestFile };

const char* largestFile = "3ds/assimp-nonbsd-pyramob.3DS";

bool loadObject(Object object) {
    switch (object) {
        case Object::heart:
            loadHeartObject();
            break;
        case Object::tetrahedron:
            loadTetrahedron();
            break;
        case Object::largestFile: {
            static std::vector<uint8_t> bytes;
            if (bytes.empty()) {
                std::ifstream in(std::string(KALVORIA_TESTDATA_DIR) + "/" + largestFile, std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), {});
            }
            if (bytes.empty() || readObjectFile(bytes.data(), static_cast<uint32_t>(bytes.size())) != MeshFault::none)
                return false;
            break;
        }
    }
    prepareMesh();
    generateTexCoords(viewState.texCoordKind);
    return true;
}

void BM_RenderFrame(benchmark::State& state, Object object, int mode, SpanPath path) {
    buffers();
    buildMaps();
    if (!loadObject(object)) {
        state.SkipWithError("object file not readable");
        return;
    }
    resetViewState(screen.viewHeight);
    viewState.renderMode = static_cast<RenderMode>(mode);
    const SpanPath saved = spanPath;
    spanPath = path;
    uint32_t angle = 0;
    for (auto _ : state) {
        viewState.rotationAngles[0] = angle & 255;   // the same turning sequence for every row
        viewState.rotationAngles[1] = (angle / 3) & 255;
        ++angle;
        renderFrame(viewState);
        benchmark::DoNotOptimize(buffers().frame.data());
    }
    spanPath = saved;
}

void registerFrames() {
    const std::pair<const char*, Object> objects[] = {
        {"heart", Object::heart}, {"tetrahedron", Object::tetrahedron}, {"largestFile", Object::largestFile}};
    for (auto [oname, object] : objects)
        for (int mode : {1, 2, 3, 4, 6, 7, 8, 13})
            for (auto [pname, path] : {std::pair{"simd", SpanPath::simd}, std::pair{"scalar", SpanPath::scalar}}) {
                // The line mode has no spans, and modes 4, 6 and 8 only one-wide ones.
                if ((mode == 13 || mode == 4 || mode == 6 || mode == 8) && path == SpanPath::scalar) continue;
                std::string name =
                    std::string("BM_RenderFrame/") + oname + "/mode" + std::to_string(mode) + "/" + pname;
                benchmark::RegisterBenchmark(name.c_str(), BM_RenderFrame, object, mode, path)
                    ->Unit(benchmark::kMicrosecond);
            }
}

const int registered = (registerFillers(), registerFrames(), 0);

}  // namespace
