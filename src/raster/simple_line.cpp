#include "raster/simple_line.h"

#include <algorithm>

thread_local LineTarget lineTarget = {nullptr, 0, lineGreen};
thread_local LineRows lineRows = allLineRows;

void setLineTarget(uint32_t* pixels, uint32_t stride, uint32_t pixelValue) {
    lineTarget = {pixels, stride, pixelValue};
}

void drawLineRun(int32_t xa, int32_t xb, int32_t y) {
    int32_t lo = xa < xb ? xa : xb;
    int32_t hi = xa < xb ? xb : xa;
    int32_t n = hi == lo ? 1 : hi - lo;
    // Only the words of the thread's rows; a run past the row's end goes on
    // into the next row, which may be another band's.
    const int64_t stride = lineTarget.stride;
    const int64_t first = int64_t(y) * stride + lo;
    const int64_t from = std::max(first, int64_t(lineRows.rowBegin) * stride);
    const int64_t to = std::min(first + n, int64_t(lineRows.rowEnd) * stride);
    for (int64_t i = from; i < to; ++i) lineTarget.pixels[i] = lineTarget.pixelValue;
}

void drawSimpleLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (y1 == y2) {
        drawLineRun(x1, x2, y1);
        return;
    }
    int32_t xt = x1, yt = y1, xb = x2, yb = y2;
    if (y2 < y1) {
        xt = x2, yt = y2, xb = x1, yb = y1;
    }
    // 16.16 step per row over yb - yt + 1 rows, so the rows together cover the
    // whole x distance; the accumulator starts just under half a pixel in.
    int32_t step = static_cast<int32_t>(static_cast<int64_t>(xb - xt) * 65536 / (yb - yt + 1));
    uint32_t acc = static_cast<uint32_t>(xt) * 65536u + 0x7FFFu;
    for (int32_t y = yt; y <= yb; ++y) {
        uint32_t next = acc + static_cast<uint32_t>(step);
        drawLineRun(static_cast<int32_t>(acc >> 16), static_cast<int32_t>(next >> 16), y);
        acc = next;
    }
}
