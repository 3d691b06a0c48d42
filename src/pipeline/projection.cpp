#include "pipeline/projection.h"

#include <cmath>

int16_t roundToInt16(float value) {
    // The range test comes first, so the conversion below is always defined;
    // NaN fails it too.
    if (!(value > -40000.0f && value < 40000.0f)) return -32768;
    float rounded = std::nearbyint(value);   // default rounding: nearest, ties to even
    int32_t r = static_cast<int32_t>(rounded);
    if (r < -32768 || r > 32767) return -32768;
    return static_cast<int16_t>(r);
}

uint32_t normalCoordOf(const Float3& n) {
    return packMapCoord(roundToInt16(n.x * 255.0f + 255.0f), roundToInt16(n.y * 255.0f + 255.0f));
}

uint32_t mapTexelAt(const uint32_t* map, uint32_t coord) {
    int32_t u = mapCoordU(coord), v = mapCoordV(coord);
    u = u < 0 ? 0 : (u > 511 ? 511 : u);
    v = v < 0 ? 0 : (v > 511 ? 511 : v);
    return map[v * 512 + u];
}
