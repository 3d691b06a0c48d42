#include "procedural/profile_panel.h"

#include <cmath>

#include "maps/random_source.h"
#include "raster/simple_line.h"
#include "raster/span_simd.h"

ProfileEditor profileEditor = {
    {},
    {{15, 15}, {30, 30}},
    {},
    0,
};
uint32_t ProfilePanel[panelSize * panelImageRows];

namespace {

constexpr int markerMin = 5;
constexpr int markerMax = panelSize - 5;

// Every point the panel draws goes through here, so no line end, marker or
// curve dot can leave the 400 x 400 image, whoever wrote the point.
int32_t clampToPanel(int32_t v) { return v < 0 ? 0 : (v > panelSize - 1 ? panelSize - 1 : v); }

ControlPoint panelPoint(ControlPoint p) {
    return {static_cast<uint16_t>(clampToPanel(p.x)), static_cast<uint16_t>(clampToPanel(p.y))};
}

Float3 toFloat3(ControlPoint p) { return {static_cast<float>(p.x), static_cast<float>(p.y), 0.0f}; }

void drawPanelLine(ControlPoint a, ControlPoint b) {
    a = panelPoint(a);
    b = panelPoint(b);
    drawSimpleLine(a.x, a.y, b.x, b.y);
}

// Inlined into each lane width's evaluation: one call per point would cost more than the point.
[[gnu::always_inline]] inline void storeCurvePoint(float x, float y, float z) {
    ProfileEditor& e = profileEditor;
    e.curvePoints[e.curvePointCount++] = {x, y, z};
    // Nearest integer, ties to even (the default rounding mode).
    int32_t px = clampToPanel(static_cast<int32_t>(std::nearbyint(x)));
    int32_t py = clampToPanel(static_cast<int32_t>(std::nearbyint(y)));
    ProfilePanel[py * panelSize + px] = curveDotColour;
}

}  // namespace

void initControlPoints(uint64_t cycleCounter) {
    seedRandom(cycleCounter);
    for (ControlPoint& p : profileEditor.controlPoints) {
        p.x = static_cast<uint16_t>(nextRandom(0, panelSize - 1));
        p.y = static_cast<uint16_t>(nextRandom(0, panelSize - 1));
    }
}

void drawMarker(ControlPoint point, uint8_t index) {
    int32_t x = point.x < markerMin ? markerMin : (point.x > markerMax ? markerMax : point.x);
    int32_t y = point.y < markerMin ? markerMin : (point.y > markerMax ? markerMax : point.y);
    uint32_t colour = index < firstAxisPointIndex ? markerRed : markerCyan;
    uint32_t value = static_cast<uint32_t>(index) << 24 | colour;
    // The square sits left of the point, so the line and curve ends at (x, y)
    // fall just outside it.
    for (int32_t row = y - 2; row <= y + 2; ++row)
        for (int32_t col = x - 5; col <= x - 1; ++col) ProfilePanel[row * panelSize + col] = value;
}

namespace {

// t = k/20 for k = 1..20, four at a time: the first group is dt * (1..4),
// each next one adds 4 * dt, which brings the last t to exactly 1.
// b0 = (1-t)^3, b1 = 3t(1-t)^2, b2 = 3t^2(1-t), b3 = t^3, and a coordinate
// is (c0 b0 + c1 b1) + (c2 b2 + c3 b3). Written once over the lane type, so
// the four-wide and one-wide runs give the same bits; a one-wide run keeps
// four t of its own and emits the points in the same order.
template <typename L> void evaluateProfileWith(Float3 p0, Float3 p1, Float3 p2, Float3 p3) {
    constexpr int tracks = 4 / L::width;
    const float dt = 1.0f / 20.0f;
    const L one = L::splat(1.0f), three = L::splat(3.0f), step = L::splat(4.0f * dt);
    L t[tracks];
    for (int k = 0; k < tracks; ++k) t[k] = L::multiples(dt, 1 + k * L::width);
    auto coordinate = [](float c0, float c1, float c2, float c3, L b0, L b1, L b2, L b3) {
        return (L::splat(c0) * b0 + L::splat(c1) * b1) + (L::splat(c2) * b2 + L::splat(c3) * b3);
    };
    for (int group = 0; group < curvePointsPerProfile / 4; ++group) {
        for (int k = 0; k < tracks; ++k) {
            const L u = one - t[k];
            const L u2 = u * u;
            const L t3 = three * t[k];
            const L b0 = u2 * u, b1 = t3 * u2, b2 = (t3 * t[k]) * u, b3 = (t[k] * t[k]) * t[k];
            float x[L::width], y[L::width], z[L::width];
            coordinate(p0.x, p1.x, p2.x, p3.x, b0, b1, b2, b3).store(x);
            coordinate(p0.y, p1.y, p2.y, p3.y, b0, b1, b2, b3).store(y);
            coordinate(p0.z, p1.z, p2.z, p3.z, b0, b1, b2, b3).store(z);
            for (int lane = 0; lane < L::width; ++lane) storeCurvePoint(x[lane], y[lane], z[lane]);
            t[k] = t[k] + step;
        }
    }
}

}  // namespace

void evaluateProfile(Float3 p0, Float3 p1, Float3 p2, Float3 p3) {
#if KALVORIA_SIMD
    evaluateProfileWith<FloatLanes4>(p0, p1, p2, p3);
#else
    evaluateProfileWith<FloatLane1>(p0, p1, p2, p3);
#endif
}

void evaluateProfileOneWide(Float3 p0, Float3 p1, Float3 p2, Float3 p3) {
    evaluateProfileWith<FloatLane1>(p0, p1, p2, p3);
}

void redrawPanel() {
    ProfileEditor& e = profileEditor;
    for (int i = 0; i < panelSize * panelSize; ++i) ProfilePanel[i] = panelBackground;
    e.curvePointCount = 0;

    // drawMarker clamps on its own.
    drawMarker(e.axisPoints[0], firstAxisPointIndex);
    drawMarker(e.axisPoints[1], firstAxisPointIndex + 1);

    // Lines carry top byte 0xFF: a click on them selects nothing.
    setLineTarget(ProfilePanel, panelSize, panelLineGreen);
    drawPanelLine(e.axisPoints[0], e.axisPoints[1]);
    // Each end point joined to its neighbouring control point: 0-1, 2-3, ..., 10-11.
    for (int i = 0; i < controlPointCount; i += 2) drawPanelLine(e.controlPoints[i], e.controlPoints[i + 1]);

    for (int i = 0; i < controlPointCount; ++i) drawMarker(e.controlPoints[i], static_cast<uint8_t>(i));

    for (int p = 0; p < profileCount; ++p) {
        const ControlPoint* cp = &e.controlPoints[p * pointsPerProfile];
        evaluateProfile(toFloat3(panelPoint(cp[0])), toFloat3(panelPoint(cp[1])), toFloat3(panelPoint(cp[2])),
                        toFloat3(panelPoint(cp[3])));
    }
}

void setPanelPoint(uint32_t index, int32_t px, int32_t py) {
    ControlPoint p = {static_cast<uint16_t>(clampToPanel(px)), static_cast<uint16_t>(clampToPanel(py))};
    if (index < firstAxisPointIndex) {
        if (index < controlPointCount) profileEditor.controlPoints[index] = p;
    } else if (index < firstAxisPointIndex + 2u) {
        profileEditor.axisPoints[index - firstAxisPointIndex] = p;
    }
}

uint8_t pointAtPanelPixel(int32_t px, int32_t py) {
    if (px < 0 || py < 0 || px >= panelSize || py >= panelSize) return noPointIndex;
    return static_cast<uint8_t>(ProfilePanel[py * panelSize + px] >> 24);
}
