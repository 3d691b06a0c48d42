// The fillers and lines called with the flat argument lists the raster tests
// were written in: each builds the records of raster/raster.h and draws into
// the whole view of the buffers, as wide and high as `screen` says. The span
// forms draw one row through the row entries (Simd: four lanes, Scalar: one
// lane, plain: the lanes `spanPath` chooses).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/raster.h"
#include "raster/raster_rules.h"
#include "raster/screen.h"

struct GouraudVertexShade {
    uint16_t blue, green, red;   // 0..255
    int16_t z;
};

// The slope map of a BumpMap, built again whenever the heights differ from the last ones asked for.
inline const uint32_t* slopesOf(const uint8_t* bumpMap) {
    static std::vector<uint8_t> heights;
    static std::vector<uint32_t> slopes(mapTexelCount);
    if (bumpMap == nullptr) return nullptr;
    if (heights.size() != mapTexelCount || std::memcmp(heights.data(), bumpMap, mapTexelCount) != 0) {
        heights.assign(bumpMap, bumpMap + mapTexelCount);
        buildBumpSlopes(bumpMap, slopes.data());
    }
    return slopes.data();
}

// The framed copy of a map (its origin), built again whenever the map differs from the last one asked for.
inline const uint32_t* framedOf(const uint32_t* map) {
    static std::vector<uint32_t> source;
    static std::vector<uint32_t> framed(framedTexelCount);
    if (map == nullptr) return nullptr;
    if (source.size() != mapTexelCount || std::memcmp(source.data(), map, mapTexelCount * sizeof *map) != 0) {
        source.assign(map, map + mapTexelCount);
        buildFramedMap(map, framed.data());
    }
    return framedOrigin(framed.data());
}

inline RasterTarget viewOf(uint32_t* frame, int32_t* depth) {
    return wholeTarget(frame, depth, screen.screenWidth, screen.viewHeight);
}
inline RasterTarget viewOf(uint32_t* frame, float* depth) { return viewOf(frame, reinterpret_cast<int32_t*>(depth)); }
inline RowEnd rowEnd(int32_t x, std::initializer_list<int32_t> q, float z = 0.0f) {
    RowEnd e{x, {}, z};
    int i = 0;
    for (int32_t v : q) e.q[i++] = v;
    return e;
}

// ---- flat ----
inline void fillFlatTriangle(uint32_t* frame, int32_t* depth, ScreenPoint a, ScreenPoint b, ScreenPoint c, int16_t za,
                             int16_t zb, int16_t zc, uint32_t colour) {
    fillFlatTriangle(viewOf(frame, depth), {a, za}, {b, zb}, {c, zc}, colour);
}
inline void fillFlatSpanOn(SpanPath path, uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t xA,
                           int16_t xB, int16_t y, uint32_t colour) {
    fillFlatRow(viewOf(frame, depth), path, y, rowEnd(xA, {zA}), rowEnd(xB, {zB}), colour);
}
inline void fillFlatSpan(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t xA, int16_t xB, int16_t y,
                         uint32_t colour) {
    fillFlatSpanOn(spanPath, frame, depth, zA, zB, xA, xB, y, colour);
}
inline void fillFlatSpanSimd(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t xA, int16_t xB,
                             int16_t y, uint32_t colour) {
    fillFlatSpanOn(SpanPath::simd, frame, depth, zA, zB, xA, xB, y, colour);
}
inline void fillFlatSpanScalar(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t xA, int16_t xB,
                               int16_t y, uint32_t colour) {
    fillFlatSpanOn(SpanPath::scalar, frame, depth, zA, zB, xA, xB, y, colour);
}

// ---- float depth ----
inline void fillFlatTriangleFloatDepth(uint32_t* frame, float* depth, ScreenPoint a, ScreenPoint b, ScreenPoint c,
                                       float za, float zb, float zc, uint32_t colour) {
    fillFlatTriangleFloatDepth(viewOf(frame, depth), {a, za}, {b, zb}, {c, zc}, colour);
}
inline void fillFlatSpanFloatDepthOn(SpanPath path, uint32_t* frame, float* depth, float zA, float zB, int16_t xA,
                                     int16_t xB, int16_t y, uint32_t colour) {
    fillFloatDepthRow(viewOf(frame, depth), path, y, rowEnd(xA, {}, zA), rowEnd(xB, {}, zB), colour);
}
inline void fillFlatSpanFloatDepth(uint32_t* frame, float* depth, float zA, float zB, int16_t xA, int16_t xB,
                                   int16_t y, uint32_t colour) {
    fillFlatSpanFloatDepthOn(spanPath, frame, depth, zA, zB, xA, xB, y, colour);
}
inline void fillFlatSpanFloatDepthSimd(uint32_t* frame, float* depth, float zA, float zB, int16_t xA, int16_t xB,
                                       int16_t y, uint32_t colour) {
    fillFlatSpanFloatDepthOn(SpanPath::simd, frame, depth, zA, zB, xA, xB, y, colour);
}
inline void fillFlatSpanFloatDepthScalar(uint32_t* frame, float* depth, float zA, float zB, int16_t xA, int16_t xB,
                                         int16_t y, uint32_t colour) {
    fillFlatSpanFloatDepthOn(SpanPath::scalar, frame, depth, zA, zB, xA, xB, y, colour);
}

// ---- Gouraud ----
inline GouraudVertex gouraudVertexOf(ScreenPoint p, GouraudVertexShade s) { return {p, s.z, s.blue, s.green, s.red}; }
inline void fillGouraudTriangle(uint32_t* frame, int32_t* depth, ScreenPoint a, ScreenPoint b, ScreenPoint c,
                                GouraudVertexShade shadeA, GouraudVertexShade shadeB, GouraudVertexShade shadeC) {
    fillGouraudTriangle(viewOf(frame, depth), gouraudVertexOf(a, shadeA), gouraudVertexOf(b, shadeB),
                        gouraudVertexOf(c, shadeC));
}
inline void fillGouraudSpanOn(SpanPath path, uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t y,
                              int16_t xA, int16_t redA, int16_t greenA, int16_t blueA, int16_t xB, int16_t redB,
                              int16_t greenB, int16_t blueB) {
    fillGouraudRow(viewOf(frame, depth), path, y, rowEnd(xA, {zA, toFixed(redA), toFixed(greenA), toFixed(blueA)}),
                   rowEnd(xB, {zB, toFixed(redB), toFixed(greenB), toFixed(blueB)}));
}
inline void fillGouraudSpan(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t y, int16_t xA,
                            int16_t redA, int16_t greenA, int16_t blueA, int16_t xB, int16_t redB, int16_t greenB,
                            int16_t blueB) {
    fillGouraudSpanOn(spanPath, frame, depth, zA, zB, y, xA, redA, greenA, blueA, xB, redB, greenB, blueB);
}
inline void fillGouraudSpanSimd(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t y, int16_t xA,
                                int16_t redA, int16_t greenA, int16_t blueA, int16_t xB, int16_t redB, int16_t greenB,
                                int16_t blueB) {
    fillGouraudSpanOn(SpanPath::simd, frame, depth, zA, zB, y, xA, redA, greenA, blueA, xB, redB, greenB, blueB);
}
inline void fillGouraudSpanScalar(uint32_t* frame, int32_t* depth, int32_t zA, int32_t zB, int16_t y, int16_t xA,
                                  int16_t redA, int16_t greenA, int16_t blueA, int16_t xB, int16_t redB,
                                  int16_t greenB, int16_t blueB) {
    fillGouraudSpanOn(SpanPath::scalar, frame, depth, zA, zB, y, xA, redA, greenA, blueA, xB, redB, greenB, blueB);
}

// ---- mapped ----
inline void fillMappedTriangle(uint32_t* frame, const uint32_t* map, int32_t* depth, ScreenPoint a, ScreenPoint b,
                               ScreenPoint c, uint32_t coordA, uint32_t coordB, uint32_t coordC, int16_t za,
                               int16_t zb, int16_t zc) {
    fillMappedTriangle(viewOf(frame, depth), {a, za, coordA}, {b, zb, coordB}, {c, zc, coordC}, map);
}
inline void fillMappedSpanOn(SpanPath path, uint32_t* frame, int16_t xA, int16_t xB, int16_t y, const uint32_t* map,
                             int32_t uA, int32_t vA, int32_t uB, int32_t vB, int32_t zB, int32_t zA, int32_t* depth) {
    fillMappedRow(viewOf(frame, depth), path, y, rowEnd(xA, {zA, uA, vA}), rowEnd(xB, {zB, uB, vB}), map);
}
inline void fillMappedSpan(uint32_t* frame, int16_t xA, int16_t xB, int16_t y, const uint32_t* map, int32_t uA,
                           int32_t vA, int32_t uB, int32_t vB, int32_t zB, int32_t zA, int32_t* depth) {
    fillMappedSpanOn(spanPath, frame, xA, xB, y, map, uA, vA, uB, vB, zB, zA, depth);
}
inline void fillMappedSpanSimd(uint32_t* frame, int16_t xA, int16_t xB, int16_t y, const uint32_t* map, int32_t uA,
                               int32_t vA, int32_t uB, int32_t vB, int32_t zB, int32_t zA, int32_t* depth) {
    fillMappedSpanOn(SpanPath::simd, frame, xA, xB, y, map, uA, vA, uB, vB, zB, zA, depth);
}
inline void fillMappedSpanScalar(uint32_t* frame, int16_t xA, int16_t xB, int16_t y, const uint32_t* map, int32_t uA,
                                 int32_t vA, int32_t uB, int32_t vB, int32_t zB, int32_t zA, int32_t* depth) {
    fillMappedSpanOn(SpanPath::scalar, frame, xA, xB, y, map, uA, vA, uB, vB, zB, zA, depth);
}

// ---- bump, double texture, bump texture, Gouraud texture ----
inline void fillBumpTriangle(uint32_t* frame, const uint32_t* environmentMap, const uint8_t* bumpMap, ScreenPoint a,
                             ScreenPoint b, ScreenPoint c, uint32_t texCoordA, uint32_t texCoordB, uint32_t texCoordC,
                             uint32_t normalCoordA, uint32_t normalCoordB, uint32_t normalCoordC, int16_t za,
                             int16_t zb, int16_t zc, int32_t* depth) {
    fillBumpTriangle(viewOf(frame, depth), {a, za, texCoordA, normalCoordA}, {b, zb, texCoordB, normalCoordB},
                     {c, zc, texCoordC, normalCoordC}, {environmentMap, nullptr, slopesOf(bumpMap), framedOf(environmentMap)});
}
inline void fillBumpSpan(uint32_t* frame, int16_t y, int16_t xA, int16_t xB, int32_t texUA, int32_t texVA,
                         int32_t normalUA, int32_t normalVA, int32_t zA, int32_t texUB, int32_t texVB,
                         int32_t normalUB, int32_t normalVB, int32_t zB, const uint8_t* bumpMap,
                         const uint32_t* environmentMap, int32_t* depth) {
    fillBumpRow(viewOf(frame, depth), spanPath, y, rowEnd(xA, {zA, texUA, texVA, normalUA, normalVA}),
                rowEnd(xB, {zB, texUB, texVB, normalUB, normalVB}), {environmentMap, nullptr, slopesOf(bumpMap), framedOf(environmentMap)});
}
inline void fillDoubleTextureTriangle(uint32_t* frame, const uint32_t* environmentMap, const uint32_t* textureMap,
                                      ScreenPoint a, ScreenPoint b, ScreenPoint c, uint32_t texCoordA,
                                      uint32_t texCoordB, uint32_t texCoordC, uint32_t normalCoordA,
                                      uint32_t normalCoordB, uint32_t normalCoordC, int16_t za, int16_t zb, int16_t zc,
                                      int32_t* depth) {
    fillDoubleTextureTriangle(viewOf(frame, depth), {a, za, texCoordA, normalCoordA}, {b, zb, texCoordB, normalCoordB},
                              {c, zc, texCoordC, normalCoordC}, {environmentMap, textureMap, nullptr, nullptr});
}
inline void fillDoubleTextureSpanOn(SpanPath path, uint32_t* frame, int16_t y, int16_t xA, int16_t xB, int32_t texUA,
                                    int32_t texVA, int32_t normalUA, int32_t normalVA, int32_t zA, int32_t texUB,
                                    int32_t texVB, int32_t normalUB, int32_t normalVB, int32_t zB,
                                    const uint32_t* environmentMap, const uint32_t* textureMap, int32_t* depth) {
    fillDoubleTextureRow(viewOf(frame, depth), path, y, rowEnd(xA, {zA, texUA, texVA, normalUA, normalVA}),
                         rowEnd(xB, {zB, texUB, texVB, normalUB, normalVB}), {environmentMap, textureMap, nullptr, nullptr});
}
inline void fillDoubleTextureSpan(uint32_t* frame, int16_t y, int16_t xA, int16_t xB, int32_t texUA, int32_t texVA,
                                  int32_t normalUA, int32_t normalVA, int32_t zA, int32_t texUB, int32_t texVB,
                                  int32_t normalUB, int32_t normalVB, int32_t zB, const uint32_t* environmentMap,
                                  const uint32_t* textureMap, int32_t* depth) {
    fillDoubleTextureSpanOn(spanPath, frame, y, xA, xB, texUA, texVA, normalUA, normalVA, zA, texUB, texVB, normalUB,
                            normalVB, zB, environmentMap, textureMap, depth);
}
inline void fillDoubleTextureSpanSimd(uint32_t* frame, int16_t y, int16_t xA, int16_t xB, int32_t texUA,
                                      int32_t texVA, int32_t normalUA, int32_t normalVA, int32_t zA, int32_t texUB,
                                      int32_t texVB, int32_t normalUB, int32_t normalVB, int32_t zB,
                                      const uint32_t* environmentMap, const uint32_t* textureMap, int32_t* depth) {
    fillDoubleTextureSpanOn(SpanPath::simd, frame, y, xA, xB, texUA, texVA, normalUA, normalVA, zA, texUB, texVB,
                            normalUB, normalVB, zB, environmentMap, textureMap, depth);
}
inline void fillDoubleTextureSpanScalar(uint32_t* frame, int16_t y, int16_t xA, int16_t xB, int32_t texUA,
                                        int32_t texVA, int32_t normalUA, int32_t normalVA, int32_t zA, int32_t texUB,
                                        int32_t texVB, int32_t normalUB, int32_t normalVB, int32_t zB,
                                        const uint32_t* environmentMap, const uint32_t* textureMap, int32_t* depth) {
    fillDoubleTextureSpanOn(SpanPath::scalar, frame, y, xA, xB, texUA, texVA, normalUA, normalVA, zA, texUB, texVB,
                            normalUB, normalVB, zB, environmentMap, textureMap, depth);
}
inline void fillBumpTextureTriangle(uint32_t* frame, const uint32_t* environmentMap, const uint8_t* bumpMap,
                                    ScreenPoint a, ScreenPoint b, ScreenPoint c, uint32_t bumpCoordA,
                                    uint32_t bumpCoordB, uint32_t bumpCoordC, uint32_t normalCoordA,
                                    uint32_t normalCoordB, uint32_t normalCoordC, int16_t za, int16_t zb, int16_t zc,
                                    int32_t* depth, const uint32_t* textureMap, uint32_t texCoordA, uint32_t texCoordB,
                                    uint32_t texCoordC) {
    fillBumpTextureTriangle(viewOf(frame, depth), {a, za, bumpCoordA, normalCoordA, texCoordA},
                            {b, zb, bumpCoordB, normalCoordB, texCoordB}, {c, zc, bumpCoordC, normalCoordC, texCoordC},
                            {environmentMap, textureMap, slopesOf(bumpMap), framedOf(environmentMap)});
}
inline void fillBumpTextureSpan(uint32_t* frame, int16_t y, int16_t xA, int16_t xB, const uint8_t* bumpMap,
                                const uint32_t* environmentMap, int32_t* depth, const uint32_t* textureMap, int32_t zA,
                                int32_t bumpUA, int32_t bumpVA, int32_t normalUA, int32_t normalVA, int32_t texUA,
                                int32_t texVA, int32_t zB, int32_t bumpUB, int32_t bumpVB, int32_t normalUB,
                                int32_t normalVB, int32_t texUB, int32_t texVB) {
    fillBumpTextureRow(viewOf(frame, depth), spanPath, y,
                       rowEnd(xA, {zA, bumpUA, bumpVA, normalUA, normalVA, texUA, texVA}),
                       rowEnd(xB, {zB, bumpUB, bumpVB, normalUB, normalVB, texUB, texVB}),
                       {environmentMap, textureMap, slopesOf(bumpMap), framedOf(environmentMap)});
}
inline void fillGouraudTextureTriangle(uint32_t* frame, int32_t* depth, const uint32_t* textureMap, ScreenPoint a,
                                       ScreenPoint b, ScreenPoint c, GouraudVertexShade shadeA,
                                       GouraudVertexShade shadeB, GouraudVertexShade shadeC, uint32_t texCoordA,
                                       uint32_t texCoordB, uint32_t texCoordC) {
    auto vertex = [](ScreenPoint p, GouraudVertexShade s, uint32_t t) {
        return GouraudTextureVertex{p, s.z, s.blue, s.green, s.red, t};
    };
    fillGouraudTextureTriangle(viewOf(frame, depth), vertex(a, shadeA, texCoordA), vertex(b, shadeB, texCoordB),
                               vertex(c, shadeC, texCoordC), {nullptr, textureMap, nullptr, nullptr});
}
inline void fillGouraudTextureSpan(uint32_t* frame, int32_t* depth, const uint32_t* textureMap, int16_t y, int16_t xA,
                                   int16_t xB, int32_t redA, int32_t greenA, int32_t blueA, int32_t zA, int32_t texUA,
                                   int32_t texVA, int32_t redB, int32_t greenB, int32_t blueB, int32_t zB,
                                   int32_t texUB, int32_t texVB) {
    fillGouraudTextureRow(viewOf(frame, depth), spanPath, y, rowEnd(xA, {zA, redA, greenA, blueA, texUA, texVA}),
                          rowEnd(xB, {zB, redB, greenB, blueB, texUB, texVB}), {nullptr, textureMap, nullptr, nullptr});
}

// ---- lines ----
inline void drawGouraudLine(uint32_t* frame, int32_t* depth, GouraudLineEnd endB, GouraudLineEnd endA) {
    drawGouraudLine(viewOf(frame, depth), endB, endA);
}
inline void drawTexturedLine(uint32_t* frame, int32_t* depth, const uint32_t* map, TexturedLineEnd endB,
                             TexturedLineEnd endA) {
    drawTexturedLine(viewOf(frame, depth), endB, endA, map);
}

// The bump look-up for one pixel's 24.8 coordinates: true and the texel, or
// false where the pushed place is off the map.
inline bool bumpedEnvironmentTexel(const uint8_t* bumpMap, const uint32_t* environmentMap, int32_t tu, int32_t tv,
                                   int32_t nu, int32_t nv, uint32_t& texel) {
    // A map of ones beside the real one tells an off-map black from a black texel.
    static std::vector<uint32_t> framedOnes;
    if (framedOnes.empty()) {
        const std::vector<uint32_t> ones(mapTexelCount, 1);
        framedOnes.resize(framedTexelCount);
        buildFramedMap(ones.data(), framedOnes.data());
    }
    const uint32_t* slopes = slopesOf(bumpMap);
    if (bumpedEnvironment(slopes, framedOrigin(framedOnes.data()), Lane1{tu}, Lane1{tv}, Lane1{nu}, Lane1{nv}).v == 0)
        return false;
    texel = static_cast<uint32_t>(
        bumpedEnvironment(slopes, framedOf(environmentMap), Lane1{tu}, Lane1{tv}, Lane1{nu}, Lane1{nv}).v);
    return true;
}
