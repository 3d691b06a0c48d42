#include "raster/shaded_lines.h"

#include <cstdlib>

#include "maps/textures.h"
#include "raster/fixed_point.h"

namespace {

// A line's ends and the attributes it carries; attribute 0 is the depth.
template <int N>
struct LineEnd {
    int32_t x, y;
    uint16_t q[N];
};

// Walks the line between the two ends and depth-tests each pixel; a passing
// pixel gets texel(running attributes) and its depth.
//
// The five cases (vertical, horizontal, diagonal, steep, shallow) are two
// walks here: along y when the line is steeper than 45 degrees or vertical,
// otherwise along x. The minor coordinate runs in 24.8 with the step
// (difference * 256) / n; for vertical, horizontal and diagonal lines that
// step is exactly 0 or +-256, which gives their pixels.
template <int N, typename Texel>
void walkLine(uint32_t* frame, int32_t* depth, const LineEnd<N>& e1, const LineEnd<N>& e2, Texel texel) {
    const int32_t width = screen.screenWidth, height = screen.viewHeight;
    for (const LineEnd<N>* e : {&e1, &e2})
        if (e->x < 0 || e->y < 0 || e->x > width || e->y > height) return;

    int32_t dx = e2.x - e1.x, dy = e2.y - e1.y;
    bool alongY = std::abs(dx) < std::abs(dy);
    // The start is the end with the smaller major coordinate.
    bool e1First = alongY ? dy > 0 : dx > 0;
    const LineEnd<N>& s = e1First ? e1 : e2;
    const LineEnd<N>& f = e1First ? e2 : e1;
    int32_t n = alongY ? f.y - s.y : f.x - s.x;
    if (n == 0) return;   // the ends coincide

    int32_t xStep = alongY ? toFixed(f.x - s.x) / n : fixedOne;
    int32_t yStep = alongY ? fixedOne : toFixed(f.y - s.y) / n;
    int32_t q[N], dq[N];
    for (int i = 0; i < N; ++i) {
        q[i] = toFixed(static_cast<int16_t>(s.q[i]));
        dq[i] = toFixed(vertexDelta(s.q[i], f.q[i])) / n;
    }
    // Both accumulators stay in 0..(screen size) * 256 and the attributes
    // move between their end values, so none of the sums can overflow.
    int32_t xAcc = toFixed(s.x), yAcc = toFixed(s.y);
    // The words of the thread's rows (a pixel in column screenWidth is the
    // next row's first word).
    const uint32_t bandFirst = static_cast<uint32_t>(rowBand.rowBegin) * static_cast<uint32_t>(width);
    const uint32_t bandEnd = static_cast<uint32_t>(rowBand.rowEnd) * static_cast<uint32_t>(width);
    for (int32_t k = 0; k < n; ++k) {
        uint32_t at = static_cast<uint32_t>(integerPart(yAcc)) * static_cast<uint32_t>(width) +
                      static_cast<uint32_t>(integerPart(xAcc));
        if (at >= bandFirst && at < bandEnd && q[0] < depth[at]) {
            depth[at] = q[0];
            frame[at] = texel(q);
        }
        xAcc += xStep;
        yAcc += yStep;
        for (int i = 0; i < N; ++i) q[i] += dq[i];
    }
}

uint32_t channel(int32_t running) { return static_cast<uint32_t>(saturateToByte(integerPart(running))); }

LineEnd<4> gouraudEnd(GouraudLineEnd e) {
    return {e.x, e.y, {static_cast<uint16_t>(e.z), e.red, e.green, e.blue}};
}

LineEnd<3> texturedEnd(TexturedLineEnd e) {
    return {e.x, e.y, {static_cast<uint16_t>(e.z), static_cast<uint16_t>(e.u), static_cast<uint16_t>(e.v)}};
}

}  // namespace

void drawGouraudLine(uint32_t* frame, int32_t* depth, GouraudLineEnd endB, GouraudLineEnd endA) {
    walkLine(frame, depth, gouraudEnd(endB), gouraudEnd(endA), [](const int32_t* q) {
        return (channel(q[1]) << 16) | (channel(q[2]) << 8) | channel(q[3]);
    });
}

void drawTexturedLine(uint32_t* frame, int32_t* depth, const uint32_t* map, TexturedLineEnd endB,
                      TexturedLineEnd endA) {
    walkLine(frame, depth, texturedEnd(endB), texturedEnd(endA), [map](const int32_t* q) {
        uint32_t row = static_cast<uint32_t>(integerPart(q[2])), column = static_cast<uint32_t>(integerPart(q[1]));
        return map[(row * mapSide + column) & mapIndexMask];
    });
}
