#include "raster/double_texture_triangle.h"

namespace {

template <typename L>
void drawDoubleTextureSpan(uint32_t* frame, int16_t y, int16_t xA, int16_t xB, int32_t texUA, int32_t texVA,
                           int32_t normalUA, int32_t normalVA, int32_t zA, int32_t texUB, int32_t texVB,
                           int32_t normalUB, int32_t normalVB, int32_t zB, const uint32_t* environmentMap,
                           const uint32_t* textureMap, int32_t* depth) {
    LinearSpan<5> s;
    if (!cutMapWalkSpan(y, xA, {zA, texUA, texVA, normalUA, normalVA}, xB, {zB, texUB, texVB, normalUB, normalVB}, s))
        return;
    runSpan<L>(s, y, frame, depth,
               [environmentMap, textureMap]<typename Lane>(const Lane (&q)[5], uint32_t* f, int32_t* d) {
                   auto pass = depthPasses(q[0], d);
                   if (!anyLane(pass)) return;
                   Lane texel = gather(textureMap, texelIndex(q[1], q[2]));
                   Lane light = gather(environmentMap, texelIndex(q[3], q[4]));
                   storeMasked(d, pass, q[0]);
                   storeMasked(f, pass, multiplyBytes(texel, light));
               });
}

}  // namespace

void fillDoubleTextureSpanSimd(uint32_t* frame, int16_t y, int16_t xA, int16_t xB, int32_t texUA, int32_t texVA,
                               int32_t normalUA, int32_t normalVA, int32_t zA, int32_t texUB, int32_t texVB,
                               int32_t normalUB, int32_t normalVB, int32_t zB, const uint32_t* environmentMap,
                               const uint32_t* textureMap, int32_t* depth) {
    drawDoubleTextureSpan<Lanes4>(frame, y, xA, xB, texUA, texVA, normalUA, normalVA, zA, texUB, texVB, normalUB,
                                  normalVB, zB, environmentMap, textureMap, depth);
}

void fillDoubleTextureSpanScalar(uint32_t* frame, int16_t y, int16_t xA, int16_t xB, int32_t texUA, int32_t texVA,
                                 int32_t normalUA, int32_t normalVA, int32_t zA, int32_t texUB, int32_t texVB,
                                 int32_t normalUB, int32_t normalVB, int32_t zB, const uint32_t* environmentMap,
                                 const uint32_t* textureMap, int32_t* depth) {
    drawDoubleTextureSpan<Lane1>(frame, y, xA, xB, texUA, texVA, normalUA, normalVA, zA, texUB, texVB, normalUB,
                                 normalVB, zB, environmentMap, textureMap, depth);
}

void fillDoubleTextureSpan(uint32_t* frame, int16_t y, int16_t xA, int16_t xB, int32_t texUA, int32_t texVA,
                           int32_t normalUA, int32_t normalVA, int32_t zA, int32_t texUB, int32_t texVB,
                           int32_t normalUB, int32_t normalVB, int32_t zB, const uint32_t* environmentMap,
                           const uint32_t* textureMap, int32_t* depth) {
    auto span = spanPath == SpanPath::simd ? fillDoubleTextureSpanSimd : fillDoubleTextureSpanScalar;
    span(frame, y, xA, xB, texUA, texVA, normalUA, normalVA, zA, texUB, texVB, normalUB, normalVB, zB, environmentMap,
         textureMap, depth);
}

void fillDoubleTextureTriangle(uint32_t* frame, const uint32_t* environmentMap, const uint32_t* textureMap,
                               ScreenPoint a, ScreenPoint b, ScreenPoint c, uint32_t texCoordA, uint32_t texCoordB,
                               uint32_t texCoordC, uint32_t normalCoordA, uint32_t normalCoordB, uint32_t normalCoordC,
                               int16_t za, int16_t zb, int16_t zc, int32_t* depth) {
    walkTriangle<MapWalkEdge>(
        mapWalkVertex(a, texCoordA, normalCoordA, za), mapWalkVertex(b, texCoordB, normalCoordB, zb),
        mapWalkVertex(c, texCoordC, normalCoordC, zc),
        [&](int32_t y, const MapWalkEdge& sideA, const MapWalkEdge& sideB) {
            fillDoubleTextureSpan(frame, low16(y), sideA.column(), sideB.column(), sideA.q[1], sideA.q[2], sideA.q[3],
                                  sideA.q[4], sideA.q[0], sideB.q[1], sideB.q[2], sideB.q[3], sideB.q[4], sideB.q[0],
                                  environmentMap, textureMap, depth);
        });
}
