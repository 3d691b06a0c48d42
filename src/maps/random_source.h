// The one random source: a 16-bit state advanced by add, rotate and multiply.
//
// Shared, in this order of use, by the control-point placement, the noise
// height field and the light re-draw. seedRandom takes the low 16 bits of the
// cycle counter, which the caller reads from the platform and passes in.
#pragma once
#include <cstdint>

extern uint16_t randomState;

void seedRandom(uint64_t cycleCounter);
// A value in lo..hi-1; needs lo < hi and hi - lo < 65536.
int32_t nextRandom(int32_t lo, int32_t hi);
