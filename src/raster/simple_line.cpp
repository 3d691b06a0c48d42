#include "raster/simple_line.h"

#include <algorithm>
#include <climits>
#include <cstddef>

thread_local LineTarget lineTarget = {nullptr, 0, lineGreen};
thread_local LineRows lineRows = allLineRows;

void setLineTarget(uint32_t* pixels, uint32_t stride, uint32_t pixelValue) {
    lineTarget = {pixels, stride, pixelValue};
}

namespace {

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

// Only the words of the thread's rows; a run past the row's end goes on into
// the next row, which may be another band's.
inline void runInto(const LineWords& w, int32_t xa, int32_t xb, int32_t y) {
    int32_t lo = xa < xb ? xa : xb;
    int32_t hi = xa < xb ? xb : xa;
    int32_t n = hi == lo ? 1 : hi - lo;
    const int64_t first = int64_t(y) * w.stride + lo;
    const int64_t from = std::max(first, w.from);
    const int64_t to = std::min(first + n, w.to);
    for (int64_t i = from; i < to; ++i) w.pixels[i] = w.pixelValue;
}

}  // namespace

void drawLineRun(int32_t xa, int32_t xb, int32_t y) {
    runInto(lineWords(), xa, xb, y);
}

namespace {

// Targets up to this wide (every screen and map) step in 32 bits.
constexpr uint32_t maxOpenStride = 16384;
static_assert(int64_t{maxOpenStride} * 65536 <= INT32_MAX);

// Rows yt .. yb, one run each, walked in 16.16: a step per row over the
// yb - yt + 1 rows, so that the rows together cover the whole x distance; the
// accumulator starts just under half a pixel in.
[[gnu::noinline]] void walkClippedLine(int32_t xt, int32_t yt, int32_t xb, int32_t yb) {
    const LineWords w = lineWords();
    const int32_t step = static_cast<int32_t>(static_cast<int64_t>(xb - xt) * 65536 / (yb - yt + 1));
    uint32_t acc = static_cast<uint32_t>(xt) * 65536u + 0x7FFFu;
    for (int32_t y = yt; y <= yb; ++y) {
        const uint32_t next = acc + static_cast<uint32_t>(step);
        runInto(w, static_cast<int32_t>(acc >> 16), static_cast<int32_t>(next >> 16), y);
        acc = next;
    }
}

}  // namespace

void drawSimpleLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (y1 == y2) {
        runInto(lineWords(), x1, x2, y1);
        return;
    }
    int32_t xt = x1, yt = y1, xb = x2, yb = y2;
    if (y2 < y1) {
        xt = x2, yt = y2, xb = x1, yb = y1;
    }
    // With both ends in columns 0 .. stride, row y's run lies in rows y and
    // y + 1 (a run ending on the row's end writes the next row's first word),
    // so a line whose rows and the row below are the thread's, the usual
    // case, is walked without clipping: the same words, the same order.
    const LineTarget t = lineTarget;
    const LineRows rows = lineRows;
    if (t.stride > maxOpenStride || static_cast<uint32_t>(xt) > t.stride || static_cast<uint32_t>(xb) > t.stride ||
        yt < rows.rowBegin || yb >= rows.rowEnd - 1) {
        walkClippedLine(xt, yt, xb, yb);
        return;
    }
    const int32_t step = (xb - xt) * 65536 / (yb - yt + 1);
    uint32_t acc = static_cast<uint32_t>(xt) * 65536u + 0x7FFFu;
    uint32_t* row = t.pixels + static_cast<ptrdiff_t>(yt) * static_cast<ptrdiff_t>(t.stride);
    for (int32_t y = yt; y <= yb; ++y, row += t.stride) {
        const uint32_t next = acc + static_cast<uint32_t>(step);
        const int32_t xa = static_cast<int32_t>(acc >> 16), xn = static_cast<int32_t>(next >> 16);
        const int32_t lo = xa < xn ? xa : xn, hi = xa < xn ? xn : xa;
        const int32_t n = hi == lo ? 1 : hi - lo;
        for (int32_t i = 0; i < n; ++i) row[lo + i] = t.pixelValue;
        acc = next;
    }
}
