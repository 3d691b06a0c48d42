#include "maps/textures.h"

#include "maps/random_source.h"
#include "maths/rounding.h"
#include "mesh/builtin_objects.h"
#include "raster/simple_line.h"

uint32_t TextureMap[mapTexelCount];
uint8_t BumpMap[mapTexelCount];
uint32_t BumpSlopeMap[mapTexelCount];

void buildStripeTexture() {
    for (uint32_t row = 0; row < mapSide; ++row)
        for (uint32_t column = 0; column < mapSide; ++column)
            TextureMap[row * mapSide + column] = ((column / 16) % 2 == 0) ? stripeWhite : stripeRed;
}

void buildWireTexture() {
    // A scratch copy, centred and scaled on its own: the mesh store is not touched.
    Float3 heart[heartVertexCount];
    uint32_t count = convertHeartVertices(heart);
    normaliseToUnitBox(count, heart);

    for (uint32_t& t : TextureMap) t = wireBackground;
    const LineTarget previous = lineTarget;
    setLineTarget(TextureMap, mapSide, lineGreen);
    // 100 texels to the unit around texel (256, 256), z ignored; keeping the
    // low 9 bits of every end keeps each line inside the map.
    auto column = [&](uint16_t i) { return roundToInt16(heart[i].x * 100.0f + 256.0f) & int32_t(mapSide - 1); };
    auto row = [&](uint16_t i) { return roundToInt16(heart[i].y * 100.0f + 256.0f) & int32_t(mapSide - 1); };
    for (uint32_t f = 0; f < heartFaceCount; ++f) {
        Face face = heartFaces[f];
        drawSimpleLine(column(face.a), row(face.a), column(face.b), row(face.b));
        drawSimpleLine(column(face.a), row(face.a), column(face.c), row(face.c));
        drawSimpleLine(column(face.b), row(face.b), column(face.c), row(face.c));
    }
    lineTarget = previous;
}

void fillBumpMap(uint8_t bumpSource) {
    if (bumpSource == 0) {
        // 0..254: the range's upper end is never drawn.
        for (uint32_t k = 0; k < mapTexelCount; ++k) BumpMap[k] = static_cast<uint8_t>(nextRandom(0, 255));
        return;
    }
    for (uint32_t k = 0; k < mapTexelCount; ++k) {
        uint32_t t = TextureMap[k];
        uint32_t sum = (t & 0xFFu) + ((t >> 8) & 0xFFu) + ((t >> 16) & 0xFFu);
        BumpMap[k] = static_cast<uint8_t>(sum / 3);
    }
}

void smoothBumpMap() {
    uint8_t* t = BumpMap;
    for (uint32_t k = 0; k < mapTexelCount; ++k) {
        uint32_t sum = t[(k - 1) & mapIndexMask] + t[(k + 1) & mapIndexMask] +
                       t[(k - mapSide) & mapIndexMask] + t[(k + mapSide) & mapIndexMask];
        t[k] = static_cast<uint8_t>(sum >> 2);
    }
}

void buildBumpMap(uint8_t bumpSource) {
    fillBumpMap(bumpSource);
    for (int pass = 0; pass < 4; ++pass) smoothBumpMap();
    buildBumpSlopes(BumpMap, BumpSlopeMap);
}
