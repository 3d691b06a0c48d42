#include "maths/rotation.h"

#include <bit>
#include <cmath>

const float angleFactor = std::bit_cast<float>(angleFactorBits);

Matrix3 buildRotationMatrix(const uint32_t angles[3]) {
    float t0 = static_cast<float>(angles[0]) * angleFactor;
    float t1 = static_cast<float>(angles[1]) * angleFactor;
    float t2 = static_cast<float>(angles[2]) * angleFactor;
    float s0 = std::sin(t0), c0 = std::cos(t0);
    float s1 = std::sin(t1), c1 = std::cos(t1);
    float s2 = std::sin(t2), c2 = std::cos(t2);
    Matrix3 r;
    r.m[0][0] = c0 * c2;
    r.m[0][1] = s1 * s0 * c2 - c1 * s2;
    r.m[0][2] = c1 * s0 * c2 + s1 * s2;
    r.m[1][0] = c0 * s2;
    r.m[1][1] = s1 * s0 * s2 + c1 * c2;
    r.m[1][2] = c1 * s0 * s2 - s1 * c2;
    r.m[2][0] = -s0;
    r.m[2][1] = s1 * c0;
    r.m[2][2] = c1 * c0;
    return r;
}

namespace {
inline Float3 apply(const Matrix3& matrix, Float3 p) {
    const auto& m = matrix.m;
    return {(p.x * m[0][0] + p.y * m[0][1]) + p.z * m[0][2],
            (p.x * m[1][0] + p.y * m[1][1]) + p.z * m[1][2],
            (p.x * m[2][0] + p.y * m[2][1]) + p.z * m[2][2]};
}
}  // namespace

void transformPoints(const Matrix3& matrix, const Float3* src, Float3* dst, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) dst[i] = apply(matrix, src[i]);
}

void transformAndShiftPoints(const Matrix3& matrix, const Float3* src, Float3* dst, uint32_t count, Float3 offset) {
    for (uint32_t i = 0; i < count; ++i) {
        Float3 p = apply(matrix, src[i]);
        dst[i] = {p.x + offset.x, p.y + offset.y, p.z + offset.z};
    }
}

Matrix3 scaleMatrix(const Matrix3& matrix, float factor) {
    Matrix3 s;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s.m[i][j] = matrix.m[i][j] * factor;
    return s;
}
