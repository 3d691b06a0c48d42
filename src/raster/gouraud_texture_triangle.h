// The Gouraud-textured triangle: TextureMap texels scaled channel by channel
// by a colour interpolated between the three vertex colours; integer depth
// test.
//
// Render mode 6 calls fillGouraudTextureTriangle once per face with the
// face's ScreenPoints, the vertices' LightMap colours and depths (as for the
// Gouraud triangle) and their TexCoords. Every value walks by the truncated
// slopes; unlike the Gouraud triangle the channels cross to the span with
// their fractions. The span visits its pixels one by one; a pixel is
// floor(T.X * floor(X / 256) / 256) for each of blue, green and red, the
// texel read at an index wrapping modulo 512 * 512, and its top byte is 0xFF.
// Shape, cuts and depth test: fixed_point.h.
#pragma once
#include <cstdint>

#include "raster/fixed_point.h"
#include "raster/gouraud_triangle.h"

void fillGouraudTextureTriangle(uint32_t* frame, int32_t* depth, const uint32_t* textureMap, ScreenPoint a,
                                ScreenPoint b, ScreenPoint c, GouraudVertexShade shadeA, GouraudVertexShade shadeB,
                                GouraudVertexShade shadeC, uint32_t texCoordA, uint32_t texCoordB, uint32_t texCoordC);
// One row: red, green, blue, z, texture u and v, all 24.8, of the long-edge
// end A and the short-edge end B.
void fillGouraudTextureSpan(uint32_t* frame, int32_t* depth, const uint32_t* textureMap, int16_t y, int16_t xA,
                            int16_t xB, int32_t redA, int32_t greenA, int32_t blueA, int32_t zA, int32_t texUA,
                            int32_t texVA, int32_t redB, int32_t greenB, int32_t blueB, int32_t zB, int32_t texUB,
                            int32_t texVB);
