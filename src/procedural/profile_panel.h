// The profile editor: twelve Bezier control points, two axis points, and the
// 400 x 400 panel image that shows them and doubles as the mouse's hit map.
//
// Panel coordinates are pixels from the panel's top-left corner, x to the
// right and y downwards, both 0..399. Profile p is the cubic Bezier curve over
// controlPoints[4p .. 4p + 3]. A point index names every point: 0..11 the
// control points, 253 and 254 the axis points, 255 no point.
//
// Each ProfilePanel pixel is 0xAARRGGBB: the low 24 bits are what the window
// shows, the top byte is the index of the point whose marker covers the pixel
// (255 where none does). redrawPanel also leaves 20 points per profile in
// curvePoints, the only form in which the generators see the profiles.
//
// Called by start-up (initControlPoints), by the frame loop once per frame
// while a procedural source is shown (redrawPanel), and by the window
// procedure (setPanelPoint, pointAtPanelPixel, redrawPanel) before every rebuild.
#pragma once
#include <cstdint>

#include "mesh/mesh_store.h"

constexpr int panelSize = 400;          // shown: 400 x 400
constexpr int panelImageRows = 430;     // the panel's image header declares 430 rows
constexpr int controlPointCount = 12;
constexpr int profileCount = 3;
constexpr int pointsPerProfile = 4;
constexpr int curvePointsPerProfile = 20;
constexpr int curvePointTotal = profileCount * curvePointsPerProfile;   // 60
constexpr uint8_t firstAxisPointIndex = 253;
constexpr uint8_t noPointIndex = 255;

constexpr uint32_t panelBackground = 0xFF1F1F1Fu;   // dark grey, no point
constexpr uint32_t curveDotColour = 0xFFFFFFFFu;    // white, no point
constexpr uint32_t markerRed = 0x00FF0000u;         // control points
constexpr uint32_t markerCyan = 0x0000FFFFu;        // axis points

// Little-endian, so the 32-bit word holds x in its low and y in its high 16 bits.
struct ControlPoint {
    uint16_t x, y;
};
static_assert(sizeof(ControlPoint) == 4);

struct ProfileEditor {
    ControlPoint controlPoints[controlPointCount];
    ControlPoint axisPoints[2];   // point indices 253 and 254; start at (15, 15) and (30, 30)
    // 20 points per profile, then element 60, which stays (0, 0, 0): the last
    // tube segment of profile 2 runs to it.
    Float3 curvePoints[curvePointTotal + 1];
    uint32_t curvePointCount;     // 60 after every redraw
};

extern ProfileEditor profileEditor;
// Row-major, 400 pixels a row, top row first. Rows 400..429 exist because the
// image header declares them; they are never drawn and stay 0.
extern uint32_t ProfilePanel[panelSize * panelImageRows];

// Seeds the random source from the cycle counter, then draws x and y of
// control points 0..11 in turn from 0..398. Runs once at start-up, before any
// other use of the random source.
void initControlPoints(uint64_t cycleCounter);

// Rebuilds the whole panel image and curvePoints from the current points.
// Leaves lineTarget on the panel.
void redrawPanel();

// Paints the 5 x 5 marker of point index `index` at `point`: columns x-5..x-1,
// rows y-2..y+2 after clamping x and y to 5..395; top byte = index.
void drawMarker(ControlPoint point, uint8_t index);

// Appends the profile's 20 curve points (t = k/20, k = 1..20) to curvePoints
// and plots each as a white pixel.
void evaluateProfile(Float3 p0, Float3 p1, Float3 p2, Float3 p3);
// The same one lane at a time, for comparison with the four-wide build.
void evaluateProfileOneWide(Float3 p0, Float3 p1, Float3 p2, Float3 p3);

// Stores a dragged point under its point index (below 253: a control point,
// 253 and 254: an axis point); coordinates are clamped to 0..399.
void setPanelPoint(uint32_t index, int32_t px, int32_t py);

// The point index under panel pixel (px, py), or 255 outside the 400 x 400 panel.
uint8_t pointAtPanelPixel(int32_t px, int32_t py);
