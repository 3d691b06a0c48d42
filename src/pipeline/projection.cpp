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

Matrix3 buildRotationMatrix(const uint32_t angles[3]) {
    // One unit in the last place below 2 pi / 256.
    const float angleFactor = 0.024543691f;
    static_assert(0.024543691f == 0x1.921FB4p-6f);
    float s[3], c[3];
    for (int k = 0; k < 3; ++k) {
        float theta = static_cast<float>(angles[k]) * angleFactor;
        s[k] = std::sin(theta);
        c[k] = std::cos(theta);
    }
    Matrix3 r;
    r.m[0][0] = c[0] * c[2];
    r.m[0][1] = s[1] * s[0] * c[2] - c[1] * s[2];
    r.m[0][2] = c[1] * s[0] * c[2] + s[1] * s[2];
    r.m[1][0] = c[0] * s[2];
    r.m[1][1] = s[1] * s[0] * s[2] + c[1] * c[2];
    r.m[1][2] = c[1] * s[0] * s[2] - s[1] * c[2];
    r.m[2][0] = -s[0];
    r.m[2][1] = s[1] * c[0];
    r.m[2][2] = c[1] * c[0];
    return r;
}

Matrix3 scaleMatrix(const Matrix3& matrix, float factor) {
    Matrix3 s;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s.m[i][j] = matrix.m[i][j] * factor;
    return s;
}

namespace {
inline Float3 apply(const Matrix3& r, const Float3& p) {
    return {(p.x * r.m[0][0] + p.y * r.m[0][1]) + p.z * r.m[0][2],
            (p.x * r.m[1][0] + p.y * r.m[1][1]) + p.z * r.m[1][2],
            (p.x * r.m[2][0] + p.y * r.m[2][1]) + p.z * r.m[2][2]};
}
}  // namespace

void transformPoints(const Matrix3& matrix, const Float3* source, Float3* destination, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) destination[i] = apply(matrix, source[i]);
}

void transformAndShiftPoints(const Matrix3& matrix, const Float3* source, Float3* destination, uint32_t count,
                             Float3 offset) {
    for (uint32_t i = 0; i < count; ++i) {
        Float3 p = apply(matrix, source[i]);
        destination[i] = {p.x + offset.x, p.y + offset.y, p.z + offset.z};
    }
}
