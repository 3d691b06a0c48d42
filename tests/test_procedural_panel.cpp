/*
 * Tests the profile panel through both of its results, the curve points kept in the editor and the
 * pixels in the panel image. Most tests place or seed points, call redrawPanel and then look at
 * one or both. Markers carry their point's index in the top byte of each pixel, and picking a
 * point depends on what was painted last at that pixel, so drawing order is part of what is
 * checked. The editor and the image are global and keep their contents from one test to the next.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "maps/random_source.h"
#include "procedural/profile_panel.h"
#include "raster/simple_line.h"

namespace {

// Fills from element 0 and leaves the rest as they were. The list must not be longer than the
// control point array, since nothing checks its length.
void placePoints(std::initializer_list<ControlPoint> points) {
    int i = 0;
    for (ControlPoint p : points) profileEditor.controlPoints[i++] = p;
}

// A layout in which no curve dot or line crosses another point's marker.
void placeSpreadPoints() {
    placePoints({{50, 60}, {80, 60}, {120, 60}, {150, 60},
                 {50, 200}, {80, 200}, {120, 200}, {150, 200},
                 {250, 340}, {280, 340}, {320, 340}, {350, 340}});
    profileEditor.axisPoints[0] = {15, 15};
    profileEditor.axisPoints[1] = {30, 30};
}

uint32_t pixel(int x, int y) { return ProfilePanel[y * panelSize + x]; }

// Counts over the square panel only, not the extra image rows below it.
int countPixels(uint32_t value) {
    int n = 0;
    for (int i = 0; i < panelSize * panelSize; ++i) n += ProfilePanel[i] == value;
    return n;
}

}  // namespace

TEST(ProfilePanel, MarkerSitsLeftOfThePointAndStaysInside) {
    struct Case {
        ControlPoint point;
        uint8_t index;
        int firstColumn, firstRow;
        uint32_t value;
    };
    // The corners follow from clamping the point to 5..395 and starting the 5 by 5 square at x -
    // 5, y - 2. So (100, 50) starts at (95, 48), while (0, 0) is treated as (5, 5) and starts at
    // (0, 3). The index fills the top byte of the value, and the axis indices 253 and 254 have a
    // different colour from the control points.
    const Case cases[] = {
        {{399, 399}, 7, 390, 393, 0x07FF0000u},
        {{0, 0}, 0, 0, 3, 0x00FF0000u},
        {{100, 50}, 253, 95, 48, 0xFD00FFFFu},
        {{200, 399}, 254, 195, 393, 0xFE00FFFFu},
    };
    for (const Case& c : cases) {
        // Clears the rows below the panel as well, so that a marker reaching past row 399 would be
        // noticed.
        for (int i = 0; i < panelSize * panelImageRows; ++i) ProfilePanel[i] = panelBackground;
        drawMarker(c.point, c.index);
        for (int y = 0; y < panelImageRows; ++y)
            for (int x = 0; x < panelSize; ++x) {
                bool inside = x >= c.firstColumn && x < c.firstColumn + 5 && y >= c.firstRow && y < c.firstRow + 5;
                ASSERT_EQ(pixel(x, y), inside ? c.value : panelBackground)
                    << "point (" << c.point.x << ", " << c.point.y << ") pixel (" << x << ", " << y << ")";
            }
    }
}

TEST(ProfilePanel, InitialPointsComeFromTheSeededRandomSource) {
    profileEditor.axisPoints[0] = {15, 15};
    profileEditor.axisPoints[1] = {30, 30};
    initControlPoints(0x10000);   // only the low 16 bits seed: state 0
    // From state 0, nextRandom(0, 399) gives 28, 81, 138, 195: x then y.
    EXPECT_EQ(profileEditor.controlPoints[0].x, 28);
    EXPECT_EQ(profileEditor.controlPoints[0].y, 81);
    EXPECT_EQ(profileEditor.controlPoints[1].x, 138);
    EXPECT_EQ(profileEditor.controlPoints[1].y, 195);
    for (uint16_t seed : {0, 1, 0x1234, 0xFFFF}) {
        initControlPoints(seed);
        for (ControlPoint p : profileEditor.controlPoints) {
            // The upper bound given to the random source is exclusive, so 398 is the largest
            // coordinate.
            EXPECT_LE(p.x, 398);
            EXPECT_LE(p.y, 398);
        }
    }
    EXPECT_EQ(profileEditor.axisPoints[1].x, 30);
}

TEST(ProfilePanel, RedrawLeavesSixtyCurvePointsEndingOnTheEndPoints) {
    initControlPoints(0x4321);
    profileEditor.curvePoints[curvePointTotal] = {0, 0, 0};
    redrawPanel();
    const ProfileEditor& e = profileEditor;
    EXPECT_EQ(e.curvePointCount, 60u);
    // Profile p owns control points 4p to 4p + 3 and curve points 20p to 20p + 19. Its last curve
    // point is at t = 1, where only the fourth control point has weight, so exact equality can be
    // asked for.
    for (int p = 0; p < profileCount; ++p) {
        ControlPoint end = e.controlPoints[4 * p + 3];
        Float3 last = e.curvePoints[20 * p + 19];
        EXPECT_EQ(last.x, static_cast<float>(end.x)) << "profile " << p;
        EXPECT_EQ(last.y, static_cast<float>(end.y)) << "profile " << p;
        EXPECT_EQ(last.z, 0.0f);
    }
    // Element 60, the far end of the last tube segment, is never written.
    EXPECT_EQ(e.curvePoints[60].x, 0.0f);
    EXPECT_EQ(e.curvePoints[60].y, 0.0f);
    EXPECT_EQ(e.curvePoints[60].z, 0.0f);
    // The redraw leaves the line drawer aimed at the panel, with a stride counted in pixels. The
    // top byte 0xFF of the line colour marks pixels that select no point.
    EXPECT_EQ(lineTarget.pixels, ProfilePanel);
    EXPECT_EQ(lineTarget.stride, 400u);
    EXPECT_EQ(lineTarget.pixelValue, 0xFF00FF00u);
}

TEST(ProfilePanel, CurveMatchesTheBernsteinFormulaBitForBit) {
    // Random profiles through the (possibly four-lane) evaluation against a
    // plain single-precision reference with the same operation order.
    seedRandom(77);
    for (int trial = 0; trial < 50; ++trial) {
        // The bound 400 is exclusive, so the points stay within 0..399 and clamping does not
        // change them. The reference below uses them unclamped.
        for (ControlPoint& p : profileEditor.controlPoints)
            p = {static_cast<uint16_t>(nextRandom(0, 400)), static_cast<uint16_t>(nextRandom(0, 400))};
        redrawPanel();
        for (int p = 0; p < profileCount; ++p) {
            float c[4][2];
            for (int j = 0; j < 4; ++j) {
                c[j][0] = profileEditor.controlPoints[4 * p + j].x;
                c[j][1] = profileEditor.controlPoints[4 * p + j].y;
            }
            const float dt = 1.0f / 20.0f;
            // Four parameters advance together by 4 * dt, as four lanes would. Computing (k + 1) /
            // 20 for each point could round differently and break the bitwise comparison. The
            // first point is at t = 0.05, so the curve's start gets no dot.
            float t[4] = {dt * 1, dt * 2, dt * 3, dt * 4};
            for (int k = 0; k < 20; ++k) {
                float tk = t[k % 4];
                float u = 1.0f - tk, u2 = u * u, t3 = 3.0f * tk;
                float b0 = u2 * u, b1 = t3 * u2, b2 = (t3 * tk) * u, b3 = (tk * tk) * tk;
                for (int axis = 0; axis < 2; ++axis) {
                    // The brackets fix the order of the additions. Float addition is not
                    // associative, so regrouping the terms, or fusing a multiplication with an
                    // addition, can change the last bit.
                    float want = (c[0][axis] * b0 + c[1][axis] * b1) + (c[2][axis] * b2 + c[3][axis] * b3);
                    const Float3& got = profileEditor.curvePoints[20 * p + k];
                    ASSERT_EQ(std::bit_cast<uint32_t>(axis ? got.y : got.x), std::bit_cast<uint32_t>(want))
                        << "trial " << trial << " profile " << p << " point " << k;
                }
                if (k == 19) {
                    EXPECT_EQ(tk, 1.0f);   // the last t is exactly 1
                }
                // After every fourth point all lanes move on together. The last lane goes 0.2,
                // 0.4, 0.6, 0.8, 1.0.
                if (k % 4 == 3)
                    for (float& x : t) x += 4.0f * dt;
            }
        }
    }
}

// The build's evaluation (four lanes where SIMD is on) and the one-wide run
// of the same text give the same bits and the same panel pixels.
TEST(ProfilePanel, OneWideEvaluationMatchesTheBuildsBitForBit) {
    seedRandom(91);
    for (int trial = 0; trial < 50; ++trial) {
        for (ControlPoint& p : profileEditor.controlPoints)
            p = {static_cast<uint16_t>(nextRandom(0, 400)), static_cast<uint16_t>(nextRandom(0, 400))};
        redrawPanel();
        Float3 built[curvePointTotal];
        std::memcpy(built, profileEditor.curvePoints, sizeof built);
        // Static because 400 * 400 pixels of four bytes are 640000 bytes, a lot to put on the
        // stack.
        static uint32_t panel[panelSize * panelSize];
        std::memcpy(panel, ProfilePanel, sizeof panel);
        // The evaluation appends at this count, so without the reset the second run would write
        // past the 60 points already there.
        profileEditor.curvePointCount = 0;
        for (int p = 0; p < profileCount; ++p) {
            const ControlPoint* cp = &profileEditor.controlPoints[4 * p];
            auto f = [](ControlPoint q) { return Float3{float(q.x), float(q.y), 0.0f}; };
            evaluateProfileOneWide(f(cp[0]), f(cp[1]), f(cp[2]), f(cp[3]));
        }
        ASSERT_EQ(profileEditor.curvePointCount, uint32_t(curvePointTotal));
        ASSERT_EQ(std::memcmp(built, profileEditor.curvePoints, sizeof built), 0) << "trial " << trial;
        // The panel is not redrawn in between. Dots that land on the same pixels leave it
        // unchanged, and a dot anywhere else would show as a difference.
        ASSERT_EQ(std::memcmp(panel, ProfilePanel, sizeof panel), 0) << "trial " << trial;
    }
}

TEST(ProfilePanel, EndDotLiesRightOfItsMarker) {
    placeSpreadPoints();
    redrawPanel();
    for (int p = 0; p < profileCount; ++p) {
        ControlPoint end = profileEditor.controlPoints[4 * p + 3];
        EXPECT_EQ(pixel(end.x, end.y), 0xFFFFFFFFu);
        // The marker covers columns x - 5 to x - 1, so the dot at x touches it without hiding any
        // of it. For p = 1 the expected value is 0x07FF0000.
        EXPECT_EQ(pixel(end.x - 1, end.y), (static_cast<uint32_t>(4 * p + 3) << 24) | 0xFF0000u);
    }
}

TEST(ProfilePanel, OnlyUncoveredMarkerPixelsSelectAPoint) {
    placeSpreadPoints();
    redrawPanel();
    // A marker pixel, then things that select nothing: background, a handle
    // line (0 to 1 along row 60), a curve dot, the axis line, outside the panel.
    EXPECT_EQ(pointAtPanelPixel(47, 60), 0);
    EXPECT_EQ(pointAtPanelPixel(118, 202), 6);
    EXPECT_EQ(pointAtPanelPixel(12, 14), 253);
    EXPECT_EQ(pointAtPanelPixel(27, 29), 254);
    EXPECT_EQ(pointAtPanelPixel(200, 100), noPointIndex);
    EXPECT_EQ(pixel(65, 60), 0xFF00FF00u);
    EXPECT_EQ(pointAtPanelPixel(65, 60), noPointIndex);
    // Element 25 is profile 1's sixth point, at t = 0.3, with x about 79.16. Column 79 lies within
    // marker 5's columns 75..79, so the dot has to be painted over the marker for this pixel to
    // select nothing.
    Float3 dot = profileEditor.curvePoints[25];
    EXPECT_EQ(pointAtPanelPixel(static_cast<int>(dot.x), static_cast<int>(dot.y)), noPointIndex);
    EXPECT_EQ(pointAtPanelPixel(20, 20), noPointIndex);
    // Each coordinate needs its own range check: as a plain row-major index, (400, 10) would be
    // pixel (0, 11) and (-1, 10) would be (399, 9).
    EXPECT_EQ(pointAtPanelPixel(400, 10), noPointIndex);
    EXPECT_EQ(pointAtPanelPixel(10, 400), noPointIndex);
    EXPECT_EQ(pointAtPanelPixel(-1, 10), noPointIndex);

    // The axis line is drawn after the axis markers and paints over the end
    // of it that enters marker 254 (columns 25..29, rows 28..32).
    int covered = 0;
    for (int y = 28; y <= 32; ++y)
        for (int x = 25; x <= 29; ++x) {
            uint32_t v = pixel(x, y);
            if (v == 0xFF00FF00u) {
                ++covered;
                EXPECT_EQ(pointAtPanelPixel(x, y), noPointIndex);
            } else {
                EXPECT_EQ(v, 0xFE00FFFFu);
            }
        }
    // Makes sure the line really entered the marker; otherwise the loop would pass without testing
    // a covered pixel.
    EXPECT_GT(covered, 0);
}

TEST(ProfilePanel, EqualControlPointsGiveOneDot) {
    placePoints({{200, 200}, {200, 200}, {200, 200}, {200, 200}, {200, 200}, {200, 200},
                 {200, 200}, {200, 200}, {200, 200}, {200, 200}, {200, 200}, {200, 200}});
    redrawPanel();
    // The weights sum to 1 only up to float rounding.
    for (int i = 0; i < curvePointTotal; ++i) {
        EXPECT_NEAR(profileEditor.curvePoints[i].x, 200.0f, 1e-3f);
        EXPECT_NEAR(profileEditor.curvePoints[i].y, 200.0f, 1e-3f);
    }
    // The dots at t = 1 lie exactly on (200, 200), so the others must share that pixel even where
    // rounding leaves them slightly off 200.
    EXPECT_EQ(countPixels(0xFFFFFFFFu), 1);
}

TEST(ProfilePanel, PointsAreKeptInsideThePanel) {
    // Dragged positions beyond the panel are clamped when stored.
    setPanelPoint(3, 1000, 5000);
    EXPECT_EQ(profileEditor.controlPoints[3].x, 399);
    EXPECT_EQ(profileEditor.controlPoints[3].y, 399);
    setPanelPoint(254, 7, 9);
    EXPECT_EQ(profileEditor.axisPoints[1].x, 7);
    EXPECT_EQ(profileEditor.axisPoints[1].y, 9);
    ControlPoint before[controlPointCount];
    std::memcpy(before, profileEditor.controlPoints, sizeof before);
    // Indices 0 to 11 name control points, and 253 and 254 the axis points. These three lie just
    // outside those ranges and must be ignored, not written past the array.
    setPanelPoint(12, 1, 1);
    setPanelPoint(252, 1, 1);
    setPanelPoint(255, 1, 1);
    EXPECT_EQ(std::memcmp(before, profileEditor.controlPoints, sizeof before), 0);

    // Points written straight into the arrays are drawn clamped: nothing
    // lands below row 399 or wraps into the next row.
    for (ControlPoint& p : profileEditor.controlPoints) p = {65535, 65535};
    profileEditor.controlPoints[0] = {399, 0};
    profileEditor.axisPoints[0] = {65535, 0};
    // Zeroed before the redraw, so that any nonzero value found afterwards was written by it.
    for (int i = panelSize * panelSize; i < panelSize * panelImageRows; ++i) ProfilePanel[i] = 0;
    redrawPanel();
    for (int i = panelSize * panelSize; i < panelSize * panelImageRows; ++i) ASSERT_EQ(ProfilePanel[i], 0u);
    // The curve is computed from the clamped positions as well: 65535 becomes 399 before the
    // weights are applied.
    EXPECT_EQ(profileEditor.curvePoints[19].x, 399.0f);
    EXPECT_EQ(profileEditor.curvePoints[19].y, 399.0f);
    EXPECT_EQ(pixel(399, 399), 0xFFFFFFFFu);
}
