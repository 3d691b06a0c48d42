// The vector type of the mesh and every transform, and its four operations.
//
// Float3 is three single-precision floats; every operation rounds as written,
// one operation at a time (the build allows no fused multiply-add), so that a
// result is the same bits on every processor. Used by the mesh store and its
// normals, the lights, the rotation and the generators.
#pragma once

struct Float3 {
    float x, y, z;
};

static_assert(sizeof(Float3) == 12);

// Inline: the normals of every face are worked out with them, and a call
// costs more than the arithmetic.
inline Float3 vecSub(Float3 a, Float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Float3 vecCross(Float3 a, Float3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float vecDot(Float3 a, Float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Scales v to length 1; the zero vector stays zero.
void vecNormalise(Float3& v);
