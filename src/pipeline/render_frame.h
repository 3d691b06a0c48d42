// The per-frame pipeline: clear or fade, rotate, transform, draw every face by
// render mode, selection box.
//
// renderFrame draws the prepared mesh of `meshStore` into FrameBuffer and
// DepthBuffer as `view` says; the frame loop calls it once per frame with the
// shell's view state. It rewrites viewVertices and viewNormals, which the
// exporters read.
#pragma once
#include <cstdint>

#include "pipeline/render_modes.h"
#include "raster/span_simd.h"

// What a frame is drawn with: the part of the view state the pipeline reads.
struct FrameView {
    RenderMode renderMode;
    uint8_t objectSource;       // 3..5 (the generators) draw the selection box
    uint8_t trailsEnabled;      // non-zero: the last picture fades instead of being cleared
    uint8_t selectedProfile;    // 0..2, the profile the selection box surrounds
    uint32_t rotationAngles[3]; // 0..255 each, in 1/256 of a turn
    float viewScale;            // pixels per unit of the unit box
};

constexpr uint32_t integerDepthClear = 0x13880000u;   // 5000 * 65536, beyond any 24.8 depth of a 16-bit z
constexpr uint32_t floatDepthClear = 0x45BB80CDu;     // 6000.1f
constexpr float depthOffset = 1000.0f;

void renderFrame(const FrameView& view);
// A frame clears only where the frame before drew. Whoever writes FrameBuffer
// or DepthBuffer other than through renderFrame calls this before the next
// frame, which then clears both buffers whole.
void forgetLastFrame();
// The same frame with the spans of the given lane width (the four-lane
// against one-lane check); the build's choice is restored after it.
void renderFrameWithLanes(const FrameView& view, SpanPath lanes);

// Fades rows 1..viewHeight-4 of the frame buffer in place: every channel
// becomes avg(avg(below, above), avg(left4, right4)) - 1, saturating, with
// the row above and the group to the left already faded. Row 0 and row
// viewHeight-3 become black.
void fadeTrails(int passes);
// The same with the plain one-pixel-at-a-time arithmetic, for comparison.
void fadeTrailsScalar(int passes);
