// The three coloured lights and the two shading maps built from them.
//
// All lighting is precomputed: the LightMap holds, for every normal (x, y) of
// the hemisphere facing the viewer, its colour under the lights (column i is
// x = (i - 256) / 256, row j is y = (j - 256) / 256; texels 0x00RRGGBB); the
// EnvironmentMap holds one round bright spot per light (texels 0xFFRRGGBB).
// Both are 512 x 512, row-major, texel (column i, row j) at j * 512 + i, in
// static storage, and overwritten whole by each build. Channel triples are
// stored blue, green, red, as in a pixel. Each build of the EnvironmentMap
// also builds its framed copy, which the bump look-up reads.
//
// Start-up: normaliseLights, buildEnvironmentMap, buildLightMap. TAB:
// randomiseLights, normaliseLights, buildLightMap, buildEnvironmentMap. The
// frame pipeline and the rasterisers only read the maps.
#pragma once
#include <cstdint>

#include "maps/map_geometry.h"
#include "mesh/mesh_store.h"

enum LightChannel { lightBlue = 0, lightGreen = 1, lightRed = 2 };

struct Light {
    Float3 direction;           // from the surface towards the light; z <= 0, the viewer's side
    int16_t diffuseWeight[3];   // weight of the term in t
    int16_t ambientWeight[3];   // weight of the constant term, at least 1
    int16_t peakColour[3];      // the value at t = 1, and the weight of t^8
};

constexpr int lightCount = 3;
struct LightSet {
    Light lights[lightCount];
};

extern LightSet lightSet;
extern const LightSet startLightSet;   // the values lightSet starts with, before normalising

extern uint32_t LightMap[mapTexelCount];
extern uint32_t EnvironmentMap[mapTexelCount];
extern uint32_t FramedEnvironmentMap[framedTexelCount];   // buildFramedMap (raster_rules.h)

// Scales every light's direction to unit length; a zero direction stays zero.
void normaliseLights();
// 0x00RRGGBB of light L at intensity t (0..1): per channel
// s * (s * t^8 + d * t + a) / (d + a + s), rounded to nearest, ties to even.
uint32_t lightColour(const Light& light, double t);
void buildLightMap();
void buildEnvironmentMap();
// Re-seeds the random source with the cycle counter's low 16 bits and draws
// every field of the three lights anew (directions not yet normalised).
void randomiseLights(uint64_t cycleCounter);
