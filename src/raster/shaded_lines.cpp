// The depth-tested lines: one walk for both, differing in the attributes
// carried and the pixel written; each pixel goes through the triangles' depth
// test and store (span.h, drawGroup) one lane wide.
#include <cstdlib>
#include <initializer_list>

#include "raster/span.h"

namespace {

// A line's ends and the attributes it carries; attribute 0 is the depth.
template <int N>
struct LineEnd {
    int32_t x, y;
    uint16_t q[N];
};

// Walks the line between the two ends; a pixel whose depth passes gets
// pixel(running attributes) and its depth.
//
// The five cases (vertical, horizontal, diagonal, steep, shallow) are two
// walks here: along y when the line is steeper than 45 degrees or vertical,
// otherwise along x. The minor coordinate runs in 24.8 with the step
// (difference * 256) / n; for vertical, horizontal and diagonal lines that
// step is exactly 0 or +-256, which gives their pixels. Pixel (x, y) is element
// y * width + x, so a pixel in column `width` is the first of the next row;
// the band test takes the row the element lies in.
template <int N, typename Pixel>
void walkLine(const RasterTarget& t, const LineEnd<N>& e1, const LineEnd<N>& e2, const Pixel& pixel) {
    for (const LineEnd<N>* e : {&e1, &e2})
        if (lineEndOutside(e->x, e->y, t.width, t.viewHeight)) return;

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
    Lane1 q[N], dq[N];
    for (int i = 0; i < N; ++i) {
        q[i] = {toFixed(static_cast<int16_t>(s.q[i]))};
        dq[i] = {toFixed(vertexDelta(s.q[i], f.q[i])) / n};
    }
    // Both accumulators stay in 0..(screen size) * 256 and the attributes
    // move between their end values, so none of the sums can overflow.
    int32_t xAcc = toFixed(s.x), yAcc = toFixed(s.y);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t x = integerPart(xAcc), y = integerPart(yAcc);
        const int32_t row = x < t.width ? y : y + 1;
        if (row >= t.rowBegin && row < t.rowEnd) {
            const size_t at = static_cast<size_t>(y) * static_cast<uint32_t>(t.width) + static_cast<uint32_t>(x);
            drawGroup(true, q[0], q, t.frame + at, t.depth + at, pixel);
        }
        xAcc += xStep;
        yAcc += yStep;
        for (int i = 0; i < N; ++i) q[i] = q[i] + dq[i];
    }
}

LineEnd<4> gouraudEnd(const GouraudLineEnd& e) {
    return {e.x, e.y, {static_cast<uint16_t>(e.z), e.red, e.green, e.blue}};
}

LineEnd<3> texturedEnd(const TexturedLineEnd& e) {
    return {e.x, e.y, {static_cast<uint16_t>(e.z), static_cast<uint16_t>(e.u), static_cast<uint16_t>(e.v)}};
}

}  // namespace

void drawGouraudLine(const RasterTarget& t, const GouraudLineEnd& endB, const GouraudLineEnd& endA) {
    walkLine(t, gouraudEnd(endB), gouraudEnd(endA), [](const Lane1* q) {
        return packPixel(shiftRight<fixedShift>(q[1]), shiftRight<fixedShift>(q[2]), shiftRight<fixedShift>(q[3]), 0);
    });
}

void drawTexturedLine(const RasterTarget& t, const TexturedLineEnd& endB, const TexturedLineEnd& endA,
                      const uint32_t* map) {
    walkLine(t, texturedEnd(endB), texturedEnd(endA),
             readingMaps([map](const Lane1* q) { return gather(map, texelIndex(q[1], q[2])); }));
}
