// Seeded random triangles through every filler: every vertex order gives the
// same pixels and depths, the four-wide span and the one-wide span agree on
// every frame and depth word, and nothing is written outside the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>

#include "raster/flat_triangle.h"
#include "raster_canvas.h"

namespace {

constexpr int canvasWidth = 61;   // odd sizes, so spans end in every tail length
constexpr int canvasView = 37;

struct RandomVertex {
    int16_t x, y, z;
    uint32_t attributes;   // a filler's further per-vertex data, from the same draw
    uint32_t face;         // a per-face value (a colour), the same in all three
};

using Triangle = std::array<RandomVertex, 3>;

class TriangleSource {
public:
    explicit TriangleSource(uint32_t seed) : rng(seed) {}

    Triangle next() {
        Triangle t;
        int kind = pick(0, 6);
        for (RandomVertex& v : t) {
            v.x = coordinate(kind, canvasWidth);
            v.y = coordinate(kind, canvasView);
            v.z = static_cast<int16_t>(pick(0, 3) == 0 ? pick(-32768, 32767) : pick(0, 3000));
            v.attributes = static_cast<uint32_t>(rng());
        }
        if (kind == 5) t[1] = t[pick(0, 1) * 2];                       // two vertices coincide
        if (kind == 6) t[2].x = t[1].x + pick(-1, 1), t[2].y = t[0].y;  // a sliver
        uint32_t face = static_cast<uint32_t>(rng());
        for (RandomVertex& v : t) v.face = face;
        return t;
    }
    uint32_t raw() { return static_cast<uint32_t>(rng()); }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

private:
    int16_t coordinate(int kind, int extent) {
        switch (kind) {
            case 0: return static_cast<int16_t>(pick(-8, extent + 8));                 // on screen
            case 1: return static_cast<int16_t>(pick(-3 * extent, 4 * extent));        // partly off every edge
            case 2: return static_cast<int16_t>(pick(-32768, 32767));                  // huge
            case 3: {                                                                  // at the 16-bit limits
                static const int16_t limits[] = {-32768, -32767, -32766, 32767, 32766, 32765, 0, 1};
                return pick(0, 2) ? limits[pick(0, 7)] : static_cast<int16_t>(pick(0, extent));
            }
            case 4: return static_cast<int16_t>(pick(-extent, -1));                    // off the top or left
            default: return static_cast<int16_t>(pick(-4, extent + 4));
        }
    }
    std::mt19937 rng;
};

struct Buffers {
    std::vector<uint32_t> frame;
    std::vector<int32_t> depth;
    bool operator==(const Buffers&) const = default;
};

// Draws one triangle into a canvas whose depth is pre-filled with the given
// noise, so that groups of four pass and fail the depth test in every mix.
template <typename Draw>
Buffers render(const std::vector<int32_t>& depthNoise, SpanPath path, const Triangle& t, Draw&& draw) {
    Canvas canvas(canvasWidth, canvasView);
    canvas.depth = depthNoise;
    spanPath = path;
    draw(canvas, t[0], t[1], t[2]);
    return {canvas.frame, canvas.depth};
}

// The rows below the view, which no filler may touch.
bool marginUntouched(const Buffers& b, const std::vector<int32_t>& depthNoise) {
    size_t from = static_cast<size_t>(canvasWidth) * canvasView;
    for (size_t i = from; i < b.frame.size(); ++i)
        if (b.frame[i] != 0 || b.depth[i] != depthNoise[i]) return false;
    return true;
}

template <typename Draw>
void checkFiller(const char* name, uint32_t seed, int triangles, Draw&& draw) {
    TriangleSource source(seed);
    const SpanPath saved = spanPath;
    int drawn = 0;
    for (int n = 0; n < triangles; ++n) {
        Triangle t = source.next();
        std::vector<int32_t> noise(static_cast<size_t>(canvasWidth) * (canvasView + 100));
        bool noisy = source.pick(0, 1);
        for (int32_t& z : noise) z = noisy ? source.pick(-40000, 800000) : depthClear;

        Buffers reference = render(noise, SpanPath::scalar, t, draw);
        ASSERT_TRUE(marginUntouched(reference, noise)) << name << " triangle " << n;
        if (std::any_of(reference.frame.begin(), reference.frame.end(), [](uint32_t p) { return p != 0; })) ++drawn;
        std::array<int, 3> order = {0, 1, 2};
        do {
            Triangle p = {t[order[0]], t[order[1]], t[order[2]]};
            for (SpanPath path : {SpanPath::scalar, SpanPath::simd}) {
                Buffers got = render(noise, path, p, draw);
                ASSERT_TRUE(got == reference)
                    << name << " triangle " << n << " order " << order[0] << order[1] << order[2] << " path "
                    << (path == SpanPath::simd ? "simd" : "scalar") << ": (" << t[0].x << "," << t[0].y << ") ("
                    << t[1].x << "," << t[1].y << ") (" << t[2].x << "," << t[2].y << ")";
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
    spanPath = saved;
    EXPECT_GT(drawn, triangles / 4) << name << ": too few triangles reached the screen to mean anything";
}

}  // namespace

TEST(FillerProperties, FlatTriangle) {
    checkFiller("flat", 1, 3000, [](Canvas& c, const RandomVertex& a, const RandomVertex& b, const RandomVertex& v) {
        fillFlatTriangle(c.frame.data(), c.depth.data(), packScreenPoint(a.x, a.y), packScreenPoint(b.x, b.y),
                         packScreenPoint(v.x, v.y), a.z, b.z, v.z, a.face);
    });
}
