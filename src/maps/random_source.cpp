#include "maps/random_source.h"

uint16_t randomState = 0;

void seedRandom(uint64_t cycleCounter) { randomState = static_cast<uint16_t>(cycleCounter & 0xFFFFu); }

int32_t nextRandom(int32_t lo, int32_t hi) {
    uint16_t s = static_cast<uint16_t>(randomState + 0x9248u);
    randomState = static_cast<uint16_t>((s >> 3) | (s << 13));
    // Only the upper 16 bits of the 32-bit product count.
    uint32_t product = static_cast<uint32_t>(hi - lo) * randomState;
    return lo + static_cast<int32_t>(product >> 16);
}
