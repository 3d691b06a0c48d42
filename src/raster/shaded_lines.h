// Depth-tested lines: Gouraud-shaded and textured.
//
// The frame pipeline draws one line per face, from its first vertex to its
// second, in the line render modes. Positions are frame-buffer pixels, depths
// the vertices' 16-bit z; every attribute runs in 24.8 fixed point and every
// pixel passes the integer depth test of the triangle fillers (strictly
// nearer wins, depth stored as 24.8), so lines and faces hide one another.
// A line with an end off the screen (negative, x > screenWidth or
// y > viewHeight) is dropped whole; there is no clipping. The far end is
// never drawn, and swapping the ends draws the same pixels and values.
// A pixel in column screenWidth is the first pixel of the next row, and a
// line may touch row viewHeight: both lie inside the full-screen buffers.
#pragma once
#include <cstdint>

struct GouraudLineEnd {
    int16_t x, y, z;
    uint16_t red, green, blue;   // 0..255, the vertex colour's channels
};

struct TexturedLineEnd {
    int16_t x, y, z;
    int16_t u, v;   // map column and row in texels
};

static_assert(sizeof(GouraudLineEnd) == 12 && sizeof(TexturedLineEnd) == 10);

// Writes 0x00RRGGBB, each channel the integer part of its running value,
// saturated to 0..255.
void drawGouraudLine(uint32_t* frame, int32_t* depth, GouraudLineEnd endB, GouraudLineEnd endA);
// Copies texels of the 512 x 512 map unchanged. The texel index is reduced
// modulo 512 x 512, as the mapped spans do, so coordinates outside 0..511
// (a texture coordinate can round to 512) wrap instead of reading past the map.
void drawTexturedLine(uint32_t* frame, int32_t* depth, const uint32_t* map, TexturedLineEnd endB,
                      TexturedLineEnd endA);
