#include "pipeline/selection_box.h"

#include <cmath>
#include <limits>

#include "mesh/mesh_store.h"
#include "procedural/generators.h"
#include "raster/screen.h"
#include "raster/simple_line.h"

namespace {

// Nearest integer (ties to even) of v limited to lo..hi; NaN gives lo. The
// limits are integers, so limiting before rounding equals rounding first, and
// no out-of-range float ever reaches the conversion.
int32_t roundInto(float v, int32_t lo, int32_t hi) {
    if (!(v >= static_cast<float>(lo))) return lo;
    if (v >= static_cast<float>(hi)) return hi;
    return static_cast<int32_t>(std::nearbyint(v));
}

}  // namespace

VertexRun selectedProfileRun(uint8_t objectSource, uint8_t profile, int32_t runLength) {
    if (objectSource == 3) return {400u * profile, 400u};
    uint32_t n = runLength > 0 ? static_cast<uint32_t>(runLength) : 0u;
    // Source 5's profile 2 is the surface of revolution after the two tubes.
    if (objectSource == 5 && profile == 2) return {n * profile, 400u};
    return {n * profile, n};
}

SelectionBoxCorners selectionBoxCorners(uint8_t objectSource, uint8_t profile) {
    VertexRun run = selectedProfileRun(objectSource, profile, profileVertexCount);
    // Only stale vertices lie past the mesh: no box for them.
    if (run.count == 0 || run.first + run.count > meshStore.vertexCount) return {};

    const Float3* v = &meshStore.viewVertices[run.first];
    // NaN coordinates (an overflowed zoom) take no part in the extent.
    const float inf = std::numeric_limits<float>::infinity();
    float minX = inf, maxX = -inf, minY = inf, maxY = -inf;
    for (uint32_t i = 0; i < run.count; ++i) {
        if (v[i].x < minX) minX = v[i].x;
        if (v[i].x > maxX) maxX = v[i].x;
        if (v[i].y < minY) minY = v[i].y;
        if (v[i].y > maxY) maxY = v[i].y;
    }
    const ScreenGeometry& s = screen;
    return {true, roundInto(minX, s.boxMinX, s.boxMaxX), roundInto(minY, s.boxMinY, s.boxMaxY),
            roundInto(maxX, s.boxMinX, s.boxMaxX), roundInto(maxY, s.boxMinY, s.boxMaxY)};
}

void selectionBox(uint8_t objectSource, uint8_t profile) { drawSelectionBox(selectionBoxCorners(objectSource, profile)); }

void drawSelectionBox(const SelectionBoxCorners& b) {
    if (!b.drawn) return;
    setLineTarget(FrameBuffer, screen.screenWidth, lineGreen);
    drawSimpleLine(b.x0, b.y0, b.x1, b.y0);
    for (int32_t dx = 0; dx < selectionBoxSideWidth; ++dx) drawSimpleLine(b.x1 + dx, b.y0, b.x1 + dx, b.y1);
    drawSimpleLine(b.x0, b.y1, b.x1, b.y1);
    for (int32_t dx = 0; dx < selectionBoxSideWidth; ++dx) drawSimpleLine(b.x0 + dx, b.y1, b.x0 + dx, b.y0);
}
