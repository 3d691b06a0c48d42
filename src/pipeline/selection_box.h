// The green box round the selected profile's vertices, for the procedural
// objects (object sources 3..5).
//
// Drawn by the frame pipeline as its last step, after all faces, over them and
// without depth, from the current frame's viewVertices. The box spans the
// rounded x and y extent of the run of vertices that belongs to
// the selected profile; its vertical sides are three pixels wide, growing
// to the right, its horizontal sides one pixel high.
//
// Both corners are clamped into the selection-box limits, (1, 1) to
// (screenWidth - 3, screenHeight - 3), so the box stays inside the FrameBuffer
// at any zoom: a run partly or wholly off the screen gives a box squeezed
// against the limits. Rows from viewHeight down are the never-shown margin.
#pragma once
#include <cstdint>

// First vertex and vertex count of profile p's run for an object source.
struct VertexRun {
    uint32_t first;
    uint32_t count;
};
VertexRun selectedProfileRun(uint8_t objectSource, uint8_t profile, int32_t profileVertexCount);

// The box's corners: columns x0..x1 and rows y0..y1, each side's pixels
// included; the vertical sides reach selectionBoxSideWidth - 1 columns right
// of them. `drawn` is false where no box is drawn.
struct SelectionBoxCorners {
    bool drawn;
    int32_t x0, y0, x1, y1;
};
constexpr int32_t selectionBoxSideWidth = 3;
SelectionBoxCorners selectionBoxCorners(uint8_t objectSource, uint8_t profile);

// Draws the box round profile `profile` of `objectSource` into the FrameBuffer
// (sets lineTarget to it and leaves it so).
void selectionBox(uint8_t objectSource, uint8_t profile);
// The same from its corners, worked out once for a frame drawn in bands.
void drawSelectionBox(const SelectionBoxCorners& box);
