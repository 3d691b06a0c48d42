#include "procedural/profile_panel.h"

#include <cmath>

#include "maps/random_source.h"
#include "raster/simple_line.h"

#if KALVORIA_SIMD && defined(__SSE2__)
#include <emmintrin.h>
#define PROFILE_SSE2 1
#else
#define PROFILE_SSE2 0
#endif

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

void storeCurvePoint(float x, float y, float z) {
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

void evaluateProfile(Float3 p0, Float3 p1, Float3 p2, Float3 p3) {
    // t = k/20 for k = 1..20, four at a time; the first group is dt * (1..4),
    // each next one adds 4 * dt, which brings the last t to exactly 1.
    // b0 = (1-t)^3, b1 = 3t(1-t)^2, b2 = 3t^2(1-t), b3 = t^3, and a coordinate
    // is (c0 b0 + c1 b1) + (c2 b2 + c3 b3). Both paths use these operations in
    // this order, so they give the same bits.
    const float dt = 1.0f / 20.0f;
    const float groupStep = 4.0f * dt;
#if PROFILE_SSE2
    const __m128 one = _mm_set1_ps(1.0f), three = _mm_set1_ps(3.0f);
    __m128 t = _mm_mul_ps(_mm_set1_ps(dt), _mm_setr_ps(1.0f, 2.0f, 3.0f, 4.0f));
    const __m128 step = _mm_set1_ps(groupStep);
    auto coordinate = [](float c0, float c1, float c2, float c3, __m128 b0, __m128 b1, __m128 b2,
                         __m128 b3) {
        __m128 front = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(c0), b0), _mm_mul_ps(_mm_set1_ps(c1), b1));
        __m128 back = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(c2), b2), _mm_mul_ps(_mm_set1_ps(c3), b3));
        return _mm_add_ps(front, back);
    };
    for (int group = 0; group < curvePointsPerProfile / 4; ++group) {
        __m128 u = _mm_sub_ps(one, t);
        __m128 u2 = _mm_mul_ps(u, u);
        __m128 t3 = _mm_mul_ps(three, t);
        __m128 b0 = _mm_mul_ps(u2, u);
        __m128 b1 = _mm_mul_ps(t3, u2);
        __m128 b2 = _mm_mul_ps(_mm_mul_ps(t3, t), u);
        __m128 b3 = _mm_mul_ps(_mm_mul_ps(t, t), t);
        alignas(16) float x[4], y[4], z[4];
        _mm_store_ps(x, coordinate(p0.x, p1.x, p2.x, p3.x, b0, b1, b2, b3));
        _mm_store_ps(y, coordinate(p0.y, p1.y, p2.y, p3.y, b0, b1, b2, b3));
        _mm_store_ps(z, coordinate(p0.z, p1.z, p2.z, p3.z, b0, b1, b2, b3));
        for (int lane = 0; lane < 4; ++lane) storeCurvePoint(x[lane], y[lane], z[lane]);
        t = _mm_add_ps(t, step);
    }
#else
    float t[4] = {dt * 1.0f, dt * 2.0f, dt * 3.0f, dt * 4.0f};
    for (int group = 0; group < curvePointsPerProfile / 4; ++group) {
        for (int lane = 0; lane < 4; ++lane) {
            float u = 1.0f - t[lane];
            float u2 = u * u;
            float t3 = 3.0f * t[lane];
            float b0 = u2 * u, b1 = t3 * u2, b2 = (t3 * t[lane]) * u, b3 = (t[lane] * t[lane]) * t[lane];
            storeCurvePoint((p0.x * b0 + p1.x * b1) + (p2.x * b2 + p3.x * b3),
                            (p0.y * b0 + p1.y * b1) + (p2.y * b2 + p3.y * b3),
                            (p0.z * b0 + p1.z * b1) + (p2.z * b2 + p3.z * b3));
            t[lane] += groupStep;
        }
    }
#endif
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
