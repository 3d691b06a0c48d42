// The per-frame pipeline: clear or fade, rotate, transform, draw every face by
// render mode, selection box.
//
// renderFrame draws the prepared mesh of `meshStore` into FrameBuffer and
// DepthBuffer with the current `viewState`; the frame loop calls it once per
// frame. It rewrites viewVertices and viewNormals, which the exporters read.
#pragma once
#include <cstdint>

constexpr uint32_t integerDepthClear = 0x13880000u;   // 5000 * 65536, beyond any 24.8 depth of a 16-bit z
constexpr uint32_t floatDepthClear = 0x45BB80CDu;     // 6000.1f
constexpr float depthOffset = 1000.0f;

void renderFrame();

// Fades rows 1..viewHeight-4 of the frame buffer in place: every channel
// becomes avg(avg(below, above), avg(left4, right4)) - 1, saturating, with
// the row above and the group to the left already faded. Row 0 and row
// viewHeight-3 become black.
void fadeTrails(int passes);
// The same with the plain one-pixel-at-a-time arithmetic, for comparison.
void fadeTrailsScalar(int passes);
