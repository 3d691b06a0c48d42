#include "raster/simple_line.h"

#include <algorithm>
#include <climits>

thread_local LineTarget lineTarget = {nullptr, 0, lineGreen};
thread_local LineRows lineRows = allLineRows;

void setLineTarget(uint32_t* pixels, uint32_t stride, uint32_t pixelValue) {
    lineTarget = {pixels, stride, pixelValue};
}

namespace {

// Targets up to this wide (every screen and map) walk in 32-bit steps.
constexpr int64_t maxLineStride = 16384;

// The calling thread's target and the words its rows hold, read once a line.
struct LineWords {
    uint32_t* pixels;
    int64_t stride;
    uint32_t pixelValue;
    int64_t from, to;   // words from .. to-1 may be written
};

LineWords lineWords() {
    const int64_t stride = lineTarget.stride;
    return {lineTarget.pixels, stride, lineTarget.pixelValue, int64_t(lineRows.rowBegin) * stride,
            int64_t(lineRows.rowEnd) * stride};
}

// The run of row y from min(xa, xb) up to but not including max(xa, xb), the
// single pixel xa when equal. Clipped: only the words of the thread's rows; a
// run past the row's end goes on into the next row, which may be another
// band's. Open: the caller knows every word of the run is the thread's.
template <bool Clipped>
inline void runInto(const LineWords& w, int32_t xa, int32_t xb, int32_t y) {
    const int32_t lo = xa < xb ? xa : xb;
    const int32_t hi = xa < xb ? xb : xa;
    const int32_t n = hi == lo ? 1 : hi - lo;
    const int64_t first = int64_t(y) * w.stride + lo;
    int64_t from = first, to = first + n;
    if constexpr (Clipped) {
        from = std::max(from, w.from);
        to = std::min(to, w.to);
    }
    for (int64_t i = from; i < to; ++i) w.pixels[i] = w.pixelValue;
}

// Rows yt .. yb, one run each, walked in 16.16 by `step` a row; the
// accumulator starts just under half a pixel in. Only rows from .. to are
// drawn, the accumulator reaching row `from` in one product (modulo 2^32, as
// the sums would).
template <bool Clipped>
void walkLine(const LineWords& w, int32_t xt, int32_t yt, int32_t step, int32_t from, int32_t to) {
    uint32_t acc = static_cast<uint32_t>(xt) * 65536u + 0x7FFFu +
                   static_cast<uint32_t>(step) * static_cast<uint32_t>(from - yt);
    for (int32_t y = from; y <= to; ++y) {
        const uint32_t next = acc + static_cast<uint32_t>(step);
        runInto<Clipped>(w, static_cast<int32_t>(acc >> 16), static_cast<int32_t>(next >> 16), y);
        acc = next;
    }
}

}  // namespace

void drawLineRun(int32_t xa, int32_t xb, int32_t y) {
    runInto<true>(lineWords(), xa, xb, y);
}

void drawSimpleLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const LineWords w = lineWords();
    if (y1 == y2) {
        runInto<true>(w, x1, x2, y1);
        return;
    }
    int32_t xt = x1, yt = y1, xb = x2, yb = y2;
    if (y2 < y1) {
        xt = x2, yt = y2, xb = x1, yb = y1;
    }
    // The step a row over the yb - yt + 1 rows, so that the rows together
    // cover the whole x distance.
    const int32_t rows = yb - yt + 1;
    if (xt < 0 || xb < 0 || std::max(xt, xb) > int64_t(w.stride)) {
        walkLine<true>(w, xt, yt, static_cast<int32_t>(int64_t(xb - xt) * 65536 / rows), yt, yb);
        return;
    }
    // With both ends in columns 0 .. stride (at most 16384) the distance in
    // 16.16 fits 32 bits; a run of row y lies in rows y and y + 1 (one ending
    // on the row's end writes the next row's first word). So only the rows
    // from the one above the thread's first to its last are walked, and a
    // line whose rows and the row below are all the thread's, the usual case,
    // needs no clipping.
    static_assert(maxLineStride * 65536 <= INT32_MAX);
    const int32_t step = w.stride <= maxLineStride ? (xb - xt) * 65536 / rows
                                                   : static_cast<int32_t>(int64_t(xb - xt) * 65536 / rows);
    if (yt >= lineRows.rowBegin && int64_t(yb) + 1 < lineRows.rowEnd) {
        walkLine<false>(w, xt, yt, step, yt, yb);
        return;
    }
    const int32_t from = int64_t(yt) + 1 < lineRows.rowBegin ? lineRows.rowBegin - 1 : yt;
    const int32_t to = yb < lineRows.rowEnd ? yb : lineRows.rowEnd - 1;
    if (from <= to) walkLine<true>(w, xt, yt, step, from, to);
}
