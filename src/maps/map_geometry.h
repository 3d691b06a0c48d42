// The geometry shared by the four 512 x 512 maps is the rasterisers' texel
// addressing: raster_rules.h states it once.
#pragma once
#include "raster/raster_rules.h"
