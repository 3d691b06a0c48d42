#include "maps/tex_coords.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "maths/rounding.h"
#include "mesh/mesh_store.h"
#include "raster/packed_coords.h"

namespace {

// Each value is rounded to an integer once, from its exact (planar) or double
// (spherical) value (roundToInt16 of a double): a rounding to float first
// would turn a value just off a half, such as 247.4999990, into the half and
// then into the even neighbour. 256 q + 256 is exact in double.
//
// The unit box spreads -1..1 over 0..512, but the maps end at texel 511 and
// the mapped fillers drop a face with any coordinate of 512: every face
// touching the box's +1 side would vanish (a cube in texture mode drew
// nothing). 512 and above are therefore held at the last texel.
constexpr int16_t lastTexel = 511;
int16_t planar(float q) { return std::min(roundToInt16(256.0 * q + 256.0), lastTexel); }

uint32_t texCoordOf(uint8_t kind, Float3 p) {
    switch (kind) {
        case 0: return packMapCoord(planar(p.x), planar(p.y));
        case 1: return packMapCoord(planar(p.y), planar(p.z));
        case 2: return packMapCoord(planar(p.z), planar(p.y));
        default: {
            double x = p.x, y = p.y, z = p.z;
            double longitude = std::atan2(x, z);                                 // from +z towards +x, -pi..pi
            double latitude = std::atan2(y, std::sqrt(x * x + y * y + z * z));   // within +-pi/4
            return packMapCoord(roundToInt16(256.0 * longitude / (2.0 * std::numbers::pi) + 256.0),
                                roundToInt16(256.0 * latitude / std::numbers::pi + 256.0));
        }
    }
}

}  // namespace

void generateTexCoords(uint8_t kind) {
    for (uint32_t i = 0; i < meshStore.vertexCount; ++i)
        meshStore.texCoords[i] = texCoordOf(kind, meshStore.vertices[i]);
}
