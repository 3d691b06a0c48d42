#include "maps/tex_coords.h"

#include <cmath>
#include <numbers>

#include "mesh/mesh_store.h"
#include "pipeline/projection.h"
#include "pipeline/view_state.h"

namespace {

// 256 q is exact in single precision, so the sum is rounded once before the
// rounding to an integer.
int16_t planar(float q) { return roundToInt16(256.0f * q + 256.0f); }

uint32_t texCoordOf(uint8_t kind, Float3 p) {
    switch (kind) {
        case 0: return packMapCoord(planar(p.x), planar(p.y));
        case 1: return packMapCoord(planar(p.y), planar(p.z));
        case 2: return packMapCoord(planar(p.z), planar(p.y));
        default: {
            double x = p.x, y = p.y, z = p.z;
            double longitude = std::atan2(x, z);                                 // from +z towards +x, -pi..pi
            double latitude = std::atan2(y, std::sqrt(x * x + y * y + z * z));   // within +-pi/4
            float u = static_cast<float>(256.0 * longitude / (2.0 * std::numbers::pi) + 256.0);
            float v = static_cast<float>(256.0 * latitude / std::numbers::pi + 256.0);
            return packMapCoord(roundToInt16(u), roundToInt16(v));
        }
    }
}

}  // namespace

void generateTexCoords() {
    uint8_t kind = viewState.texCoordKind;
    for (uint32_t i = 0; i < meshStore.vertexCount; ++i)
        meshStore.texCoords[i] = texCoordOf(kind, meshStore.vertices[i]);
}
