// Rotation matrices and the one point transform every rotation goes through.
//
// Angles are integers in angleUnit, 1/256 of a full turn, scaled to radians by
// angleFactor. A matrix is applied to column vectors, p' = M * p, with the
// single-precision sum (x * c0 + y * c1) + z * c2 over its columns c0, c1, c2.
// Used by the frame pipeline (view rotation) and by the profile generators
// (Rodrigues turns and the per-profile orientation).
#pragma once
#include <cstdint>

#include "maths/vector.h"

// One unit in the last place below 2 pi / 256 rounded to nearest (0x3CC90FDB).
constexpr uint32_t angleFactorBits = 0x3CC90FDAu;
extern const float angleFactor;

struct Matrix3 {
    float m[3][3];   // m[row][column]
};

// sin(angle * angleFactor) and cos(angle * angleFactor) in single precision,
// the same bits on every platform; the angle is taken modulo 256.
float angleSine(uint32_t angle);
float angleCosine(uint32_t angle);

// R = Rz(a[2]) * Ry(a[0]) * Rx(a[1]): angle 0 turns about the picture's
// vertical axis, angle 1 about its horizontal axis, angle 2 about the viewing
// axis; the horizontal turn applies first. Sines and cosines from angleSine
// and angleCosine (angles 0..255).
Matrix3 buildRotationMatrix(const uint32_t angles[3]);

// dst[i] = M * src[i] for i < count; src and dst may be the same array.
void transformPoints(const Matrix3& matrix, const Float3* src, Float3* dst, uint32_t count);
// Every element multiplied by factor.
Matrix3 scaleMatrix(const Matrix3& matrix, float factor);
// dst[i] = M * src[i] + offset, the offset added after the sum.
void transformAndShiftPoints(const Matrix3& matrix, const Float3* src, Float3* dst, uint32_t count, Float3 offset);
