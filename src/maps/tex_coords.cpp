#include "maps/tex_coords.h"

#include <cmath>
#include <numbers>

#include "maps/rounding.h"
#include "mesh/mesh_store.h"
#include "pipeline/view_state.h"

namespace {

// In double, 256 * q + 256 is exact for every float q, so each coordinate is
// rounded once, to the nearest integer with ties to even.
int16_t planar(float q) { return roundToInt16(256.0 * q + 256.0); }

uint32_t texCoordOf(uint8_t kind, Float3 p) {
    switch (kind) {
        case 0: return packTexCoord(planar(p.x), planar(p.y));
        case 1: return packTexCoord(planar(p.y), planar(p.z));
        case 2: return packTexCoord(planar(p.z), planar(p.y));
        default: {
            double x = p.x, y = p.y, z = p.z;
            double longitude = std::atan2(x, z);   // from +z towards +x, -pi..pi
            double latitude = std::atan2(y, std::sqrt(x * x + y * y + z * z));   // within +-pi/4
            return packTexCoord(roundToInt16(256.0 * longitude / (2.0 * std::numbers::pi) + 256.0),
                                roundToInt16(256.0 * latitude / std::numbers::pi + 256.0));
        }
    }
}

}  // namespace

void generateTexCoords() {
    uint8_t kind = viewState.texCoordKind;
    for (uint32_t i = 0; i < meshStore.vertexCount; ++i)
        meshStore.texCoords[i] = texCoordOf(kind, meshStore.vertices[i]);
}
