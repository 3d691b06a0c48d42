#include "raster/gouraud_texture_triangle.h"

namespace {

// Walks depth, red, green, blue, texture u, texture v, in this order.
using GouraudTextureVertex = TriangleVertex<6>;
using GouraudTextureEdge = LinearEdge<6>;

GouraudTextureVertex gouraudTextureVertex(ScreenPoint p, GouraudVertexShade s, uint32_t texCoord) {
    return {screenPointX(p),
            screenPointY(p),
            {s.z, static_cast<int16_t>(s.red), static_cast<int16_t>(s.green), static_cast<int16_t>(s.blue),
             mapCoordU(texCoord), mapCoordV(texCoord)}};
}

}  // namespace

void fillGouraudTextureSpan(uint32_t* frame, int32_t* depth, const uint32_t* textureMap, int16_t y, int16_t xA,
                            int16_t xB, int32_t redA, int32_t greenA, int32_t blueA, int32_t zA, int32_t texUA,
                            int32_t texVA, int32_t redB, int32_t greenB, int32_t blueB, int32_t zB, int32_t texUB,
                            int32_t texVB) {
    LinearSpan<6> s;
    if (!cutSpan<6>(y, xA, {zA, redA, greenA, blueA, texUA, texVA}, xB, {zB, redB, greenB, blueB, texUB, texVB}, s))
        return;
    runSpan<Lane1>(s, y, frame, depth, [textureMap](const Lane1 (&q)[6], uint32_t* f, int32_t* d) {
        if (!depthPasses(q[0], d)) return;
        *d = q[0].v;
        // The colour as a pixel (channels 0..255 from the walk; the packing
        // saturates values from outside it), then texel times colour per byte.
        Lane1 colour =
            packPixel(shiftRight<fixedShift>(q[1]), shiftRight<fixedShift>(q[2]), shiftRight<fixedShift>(q[3]), 0);
        Lane1 texel = gather(textureMap, texelIndex(q[4], q[5]));
        *f = static_cast<uint32_t>(multiplyBytes(texel, colour).v) | 0xFF000000u;
    });
}

void fillGouraudTextureTriangle(uint32_t* frame, int32_t* depth, const uint32_t* textureMap, ScreenPoint a,
                                ScreenPoint b, ScreenPoint c, GouraudVertexShade shadeA, GouraudVertexShade shadeB,
                                GouraudVertexShade shadeC, uint32_t texCoordA, uint32_t texCoordB, uint32_t texCoordC) {
    walkTriangle<GouraudTextureEdge>(
        gouraudTextureVertex(a, shadeA, texCoordA), gouraudTextureVertex(b, shadeB, texCoordB),
        gouraudTextureVertex(c, shadeC, texCoordC),
        [&](int32_t y, const GouraudTextureEdge& sideA, const GouraudTextureEdge& sideB) {
            fillGouraudTextureSpan(frame, depth, textureMap, low16(y), sideA.column(), sideB.column(), sideA.q[1],
                                   sideA.q[2], sideA.q[3], sideA.q[0], sideA.q[4], sideA.q[5], sideB.q[1], sideB.q[2],
                                   sideB.q[3], sideB.q[0], sideB.q[4], sideB.q[5]);
        });
}
