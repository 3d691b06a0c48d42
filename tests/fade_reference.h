// The trail fade written literally from its definition, one pixel at a
// time, as the reference for the pipeline's fade.
#pragma once
#include <cstdint>
#include <vector>

inline void referenceFade(std::vector<uint32_t>& p, uint32_t w, uint32_t viewHeight) {
    auto avg = [](uint32_t a, uint32_t b) { return (a + b + 1) / 2; };
    for (uint32_t i = 0; i < w; ++i) p[i] = 0;
    uint32_t groups = w * (viewHeight - 4) / 4;
    for (uint32_t g = 0; g < groups; ++g) {
        uint32_t out[4];
        for (uint32_t k = 0; k < 4; ++k) {
            uint32_t x = w + 4 * g + k, v = 0;
            for (int s = 0; s < 32; s += 8) {
                auto ch = [&](uint32_t i) { return (p[i] >> s) & 255; };
                int n = int(avg(avg(ch(x + w), ch(x - w)), avg(ch(x - 4), ch(x + 4)))) - 1;
                v |= uint32_t(n < 0 ? 0 : n) << s;
            }
            out[k] = v;
        }
        for (uint32_t k = 0; k < 4; ++k) p[w + 4 * g + k] = out[k];
    }
    for (uint32_t i = 0; i < w; ++i) p[w + 4 * groups + i] = 0;
}
