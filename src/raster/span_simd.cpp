#include "raster/span_simd.h"

SpanPath spanPath = KALVORIA_SIMD ? SpanPath::simd : SpanPath::scalar;
