#include "maps/lights.h"

#include <cmath>

#include "maps/random_source.h"

const LightSet startLightSet = {{
    // direction, diffuse (B, G, R), ambient (B, G, R), peak (B, G, R)
    {{0.0f, 0.0f, -1.0f}, {1, 1, 1}, {1, 1, 1}, {255, 255, 5}},
    {{-0.5f, -0.5f, -1.0f}, {1, 255, 1}, {1, 1, 1}, {255, 255, 255}},
    {{0.5f, 0.5f, -1.0f}, {13, 1, 1}, {70, 30, 70}, {25, 255, 255}},
}};

LightSet lightSet = startLightSet;
uint32_t LightMap[mapTexelCount];
uint32_t EnvironmentMap[mapTexelCount];
uint32_t FramedEnvironmentMap[framedTexelCount];

namespace {

constexpr int mapCentre = 256;
// The environment spot's slope: a full-peak plateau out to 256 * (1 - 1 / 1.05) texels.
constexpr float spotGain = 1.05f;

// Each channel of `colour` becomes the larger of its value and `c`'s: lights
// combine by the maximum, so no channel can exceed 255.
uint32_t brighterChannels(uint32_t colour, uint32_t c) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t a = colour >> shift & 0xFFu, b = c >> shift & 0xFFu;
        out |= (a > b ? a : b) << shift;
    }
    return out;
}

}  // namespace

void normaliseLights() {
    for (Light& light : lightSet.lights) vecNormalise(light.direction);
}

uint32_t lightColour(const Light& light, double t) {
    double p = t * t;
    p *= p;
    p *= p;
    uint32_t colour = 0;
    for (int ch = lightBlue; ch <= lightRed; ++ch) {
        double s = light.peakColour[ch], d = light.diffuseWeight[ch], a = light.ambientWeight[ch];
        // The default floating-point environment rounds to nearest, ties to even;
        // the value lies in 0..s, so it fits.
        double value = std::nearbyint(s * (s * p + d * t + a) / (d + a + s));
        colour |= static_cast<uint32_t>(value) << (8 * ch);
    }
    return colour;
}

void buildLightMap() {
    for (int j = 0; j < static_cast<int>(mapSide); ++j) {
        for (int i = 0; i < static_cast<int>(mapSide); ++i) {
            float u = static_cast<float>(i - mapCentre) / mapCentre;
            float v = static_cast<float>(j - mapCentre) / mapCentre;
            // Outside the unit disc the absolute value gives w = -sqrt(u^2 + v^2 - 1).
            Float3 normal = {u, v, -std::sqrt(std::fabs(1.0f - u * u - v * v))};
            uint32_t colour = 0;
            for (const Light& light : lightSet.lights) {
                float t = vecDot(normal, light.direction);
                // Strictly inside (0, 1): a light at t = 1 or beyond adds nothing, not even its ambient level.
                if (t > 0.0f && t < 1.0f) colour = brighterChannels(colour, lightColour(light, t));
            }
            LightMap[j * mapSide + i] = colour;
        }
    }
}

void buildEnvironmentMap() {
    for (int j = 0; j < static_cast<int>(mapSide); ++j) {
        for (int i = 0; i < static_cast<int>(mapSide); ++i) {
            uint32_t colour = 0;
            for (const Light& light : lightSet.lights) {
                double a = std::nearbyint((i - mapCentre) - 256.0 * light.direction.x);
                double b = std::nearbyint((j - mapCentre) - 256.0 * light.direction.y);
                if (a < -256 || a > 256 || b < -256 || b > 256) continue;
                double r = std::sqrt(a * a + b * b);
                double t = (256.0 - r) * static_cast<double>(spotGain) / 256.0;
                if (t >= 1.0) t = 1.0;
                if (t <= 0.0) t = 0.0;
                colour = brighterChannels(colour, lightColour(light, t));
            }
            EnvironmentMap[j * mapSide + i] = 0xFF000000u | colour;
        }
    }
    buildFramedMap(EnvironmentMap, FramedEnvironmentMap);
}

void randomiseLights(uint64_t cycleCounter) {
    seedRandom(cycleCounter);
    for (Light& light : lightSet.lights) {
        light.direction.x = static_cast<float>(nextRandom(0, 800) - 400) / 400.0f;
        light.direction.y = static_cast<float>(nextRandom(0, 800) - 400) / 400.0f;
        light.direction.z = -static_cast<float>(nextRandom(0, 1000)) / 500.0f;
        // Chained ranges keep peak > diffuse > ambient >= 1 in every channel.
        for (int ch = lightBlue; ch <= lightRed; ++ch)
            light.peakColour[ch] = static_cast<int16_t>(nextRandom(220, 255));
        for (int ch = lightBlue; ch <= lightRed; ++ch)
            light.diffuseWeight[ch] = static_cast<int16_t>(nextRandom(100, light.peakColour[ch]));
        for (int ch = lightBlue; ch <= lightRed; ++ch)
            light.ambientWeight[ch] = static_cast<int16_t>(nextRandom(1, light.diffuseWeight[ch]));
    }
}
