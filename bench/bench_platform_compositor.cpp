// The per-frame presentation work of a window on a 1366 x 768 screen: the
// picture copy (stretched by 698 / 668), the squeezed copy beside the panel
// with the panel itself, and the mode name in the built-in font. Together
// they must stay well below the renderer's own frame time.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/client_image.h"

namespace {

constexpr int screenWidth = 1366, viewHeight = 668;

struct Scene {
    std::vector<uint32_t> frame = std::vector<uint32_t>(size_t(screenWidth) * (viewHeight + 100), 0x00406080);
    std::vector<uint32_t> panel = std::vector<uint32_t>(400 * 430, 0xFF202020);
    ImageHeader frameHeader{40, screenWidth, -(viewHeight + 30), 1, 32, 0, 0, 0, 0, 0, 0};
    ImageHeader panelHeader{40, 400, -430, 1, 32, 0, 0, 0, 0, 0, 0};
    ClientImage client{};
    Scene() { clientImageCreate(client, screenWidth, viewHeight + 30); }
    ~Scene() { clientImageRelease(client); }
};

void BM_PictureCopy(benchmark::State& state) {
    Scene s;
    for (auto _ : state) {
        clientImageStretchBlit(s.client, s.frame.data(), s.frameHeader, {0, 0, screenWidth, viewHeight},
                               {0, 30, screenWidth, viewHeight + 30});
        benchmark::DoNotOptimize(s.client.pixels[40 * screenWidth]);
    }
}
BENCHMARK(BM_PictureCopy)->Unit(benchmark::kMicrosecond);

void BM_SqueezedCopyAndPanel(benchmark::State& state) {
    Scene s;
    for (auto _ : state) {
        clientImageStretchBlit(s.client, s.frame.data(), s.frameHeader, {0, 0, screenWidth, viewHeight},
                               {0, 30, screenWidth - 400, viewHeight + 30});
        clientImageStretchBlit(s.client, s.panel.data(), s.panelHeader, {0, 0, 400, 400},
                               {screenWidth - 400, viewHeight - 370, 400, 400});
        benchmark::DoNotOptimize(s.client.pixels[40 * screenWidth]);
    }
}
BENCHMARK(BM_SqueezedCopyAndPanel)->Unit(benchmark::kMicrosecond);

void BM_ModeName(benchmark::State& state) {
    Scene s;
    const char* name = "Simple line without z coord. interp.";
    for (auto _ : state) {
        clientImagePrintText(s.client, 10, 10, name, 36);
        benchmark::DoNotOptimize(s.client.pixels[12 * screenWidth + 12]);
    }
}
BENCHMARK(BM_ModeName)->Unit(benchmark::kMicrosecond);

}  // namespace
