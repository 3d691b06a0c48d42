#include "maps/textures.h"

#include "maps/random_source.h"
#include "pipeline/view_state.h"

uint32_t TextureMap[mapTexelCount];
uint8_t BumpMap[mapTexelCount];

void buildStripeTexture() {
    for (uint32_t row = 0; row < mapSide; ++row)
        for (uint32_t column = 0; column < mapSide; ++column)
            TextureMap[row * mapSide + column] = ((column / 16) % 2 == 0) ? stripeWhite : stripeRed;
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

void buildBumpMap() {
    fillBumpMap(viewState.bumpSource);
    for (int pass = 0; pass < 4; ++pass) smoothBumpMap();
}
