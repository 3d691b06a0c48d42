// The synthesised surface texture and bump height field.
//
// `TextureMap`: 512 x 512 texels 0xAARRGGBB; `BumpMap`: 512 x 512 heights
// 0..255. Both are row-major, texel (u, v) at index v * 512 + u, and live in
// static storage for the whole run. They are rebuilt only between frames: at
// start-up (bump map from noise, then the stripe texture) and on the keys that
// switch texture (F7) or bump source (F6). The frame pipeline hands both to
// the rasterisers, which only read them.
#pragma once
#include <cstdint>

#include "maps/map_geometry.h"

extern uint32_t TextureMap[mapTexelCount];
extern uint8_t BumpMap[mapTexelCount];
// The slopes of the BumpMap as the bump fillers read them (buildBumpSlopes).
extern uint32_t BumpSlopeMap[mapTexelCount];

constexpr uint32_t stripeWhite = 0xFFFFFFFFu;
constexpr uint32_t stripeRed = 0x00FF0000u;
constexpr uint32_t wireBackground = 0x00FFFFFFu;

// 16-texel bands across every row: white from column 0, then red, alternating.
void buildStripeTexture();
// The heart object seen along z, 100 texels to the unit, centred on texel
// (256, 256), in the simple line's green on white. Leaves `lineTarget` as it
// found it.
void buildWireTexture();
// Fills the bump map from `bumpSource` (0: noise from the random
// source, continuing its sequence; 1: the grey of the texture map), then
// smooths it four times, and builds its slope map.
void buildBumpMap(uint8_t bumpSource);

// The two steps of buildBumpMap, for callers that check them apart.
void fillBumpMap(uint8_t bumpSource);
// One in-place pass: texel k becomes the floor of the mean of its four
// neighbours k - 1, k + 1, k - 512, k + 512, every index wrapping modulo
// 512 x 512. Left and upper neighbours already hold this pass's values.
void smoothBumpMap();
