// libFuzzer target: any bytes through the 3DS reader, the mesh check and, for
// an accepted mesh, the preparation and one frame.
#include <cstddef>
#include <cstdint>

#include "object_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    exerciseObjectFile(read3dsObject, data, static_cast<uint32_t>(size));
    return 0;
}
