#include "raster/bump_texture_triangle.h"

#include "raster/bump_triangle.h"

namespace {

// Walks depth, bump u, bump v, normal u, normal v, texture u, texture v, in this order.
using BumpTextureVertex = TriangleVertex<7>;
using BumpTextureEdge = RuledEdge<7, QuotientSlopes>;

BumpTextureVertex bumpTextureVertex(ScreenPoint p, uint32_t bumpCoord, uint32_t normalCoord, int16_t z,
                                    uint32_t texCoord) {
    return {screenPointX(p),
            screenPointY(p),
            {z, mapCoordU(bumpCoord), mapCoordV(bumpCoord), mapCoordU(normalCoord), mapCoordV(normalCoord),
             mapCoordU(texCoord), mapCoordV(texCoord)}};
}

}  // namespace

void fillBumpTextureSpan(uint32_t* frame, int16_t y, int16_t xA, int16_t xB, const uint8_t* bumpMap,
                         const uint32_t* environmentMap, int32_t* depth, const uint32_t* textureMap, int32_t zA,
                         int32_t bumpUA, int32_t bumpVA, int32_t normalUA, int32_t normalVA, int32_t texUA,
                         int32_t texVA, int32_t zB, int32_t bumpUB, int32_t bumpVB, int32_t normalUB, int32_t normalVB,
                         int32_t texUB, int32_t texVB) {
    LinearSpan<7> s;
    if (!cutSpanWith<7>(
            y, xA, {zA, bumpUA, bumpVA, normalUA, normalVA, texUA, texVA}, xB,
            {zB, bumpUB, bumpVB, normalUB, normalVB, texUB, texVB}, s,
            [](int, int32_t left, int32_t right, int32_t width) { return floatSpanSlope(left, right, width); }))
        return;
    runSpan<Lane1>(s, y, frame, depth, [=](const Lane1 (&q)[7], uint32_t* f, int32_t* d) {
        if (!depthPasses(q[0], d)) return;  // a failing pixel reads no map
        *d = q[0].v;
        uint32_t light;
        if (!bumpedEnvironmentTexel(bumpMap, environmentMap, q[1].v, q[2].v, q[3].v, q[4].v, light)) {
            *f = 0;  // off the map: black, and no texture read
            return;
        }
        Lane1 texel = gather(textureMap, texelIndex(q[5], q[6]));
        *f = static_cast<uint32_t>(multiplyBytes(Lane1{static_cast<int32_t>(light)}, texel).v);
    });
}

void fillBumpTextureTriangle(uint32_t* frame, const uint32_t* environmentMap, const uint8_t* bumpMap, ScreenPoint a,
                             ScreenPoint b, ScreenPoint c, uint32_t bumpCoordA, uint32_t bumpCoordB,
                             uint32_t bumpCoordC, uint32_t normalCoordA, uint32_t normalCoordB, uint32_t normalCoordC,
                             int16_t za, int16_t zb, int16_t zc, int32_t* depth, const uint32_t* textureMap,
                             uint32_t texCoordA, uint32_t texCoordB, uint32_t texCoordC) {
    walkTriangle<BumpTextureEdge>(bumpTextureVertex(a, bumpCoordA, normalCoordA, za, texCoordA),
                                  bumpTextureVertex(b, bumpCoordB, normalCoordB, zb, texCoordB),
                                  bumpTextureVertex(c, bumpCoordC, normalCoordC, zc, texCoordC),
                                  [&](int32_t y, const BumpTextureEdge& sideA, const BumpTextureEdge& sideB) {
                                      fillBumpTextureSpan(frame, low16(y), sideA.column(), sideB.column(), bumpMap,
                                                          environmentMap, depth, textureMap, sideA.q[0], sideA.q[1],
                                                          sideA.q[2], sideA.q[3], sideA.q[4], sideA.q[5], sideA.q[6],
                                                          sideB.q[0], sideB.q[1], sideB.q[2], sideB.q[3], sideB.q[4],
                                                          sideB.q[5], sideB.q[6]);
                                  });
}
