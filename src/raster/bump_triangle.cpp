#include "raster/bump_triangle.h"

void fillBumpSpan(uint32_t* frame, int16_t y, int16_t xA, int16_t xB, int32_t texUA, int32_t texVA, int32_t normalUA,
                  int32_t normalVA, int32_t zA, int32_t texUB, int32_t texVB, int32_t normalUB, int32_t normalVB,
                  int32_t zB, const uint8_t* bumpMap, const uint32_t* environmentMap, int32_t* depth) {
    LinearSpan<5> s;
    if (!cutMapWalkSpan(y, xA, {zA, texUA, texVA, normalUA, normalVA}, xB, {zB, texUB, texVB, normalUB, normalVB}, s))
        return;
    runSpan<Lane1>(s, y, frame, depth, [=](const Lane1 (&q)[5], uint32_t* f, int32_t* d) {
        if (!depthPasses(q[0], d)) return;  // a failing pixel reads no map
        *d = q[0].v;
        uint32_t texel;
        *f = bumpedEnvironmentTexel(bumpMap, environmentMap, q[1].v, q[2].v, q[3].v, q[4].v, texel) ? texel : 0u;
    });
}

void fillBumpTriangle(uint32_t* frame, const uint32_t* environmentMap, const uint8_t* bumpMap, ScreenPoint a,
                      ScreenPoint b, ScreenPoint c, uint32_t texCoordA, uint32_t texCoordB, uint32_t texCoordC,
                      uint32_t normalCoordA, uint32_t normalCoordB, uint32_t normalCoordC, int16_t za, int16_t zb,
                      int16_t zc, int32_t* depth) {
    walkTriangle<MapWalkEdge>(mapWalkVertex(a, texCoordA, normalCoordA, za),
                              mapWalkVertex(b, texCoordB, normalCoordB, zb),
                              mapWalkVertex(c, texCoordC, normalCoordC, zc),
                              [&](int32_t y, const MapWalkEdge& sideA, const MapWalkEdge& sideB) {
                                  fillBumpSpan(frame, low16(y), sideA.column(), sideB.column(), sideA.q[1], sideA.q[2],
                                               sideA.q[3], sideA.q[4], sideA.q[0], sideB.q[1], sideB.q[2], sideB.q[3],
                                               sideB.q[4], sideB.q[0], bumpMap, environmentMap, depth);
                              });
}
