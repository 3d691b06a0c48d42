#include "maths/vector.h"

#include <cmath>

Float3 vecSub(Float3 a, Float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Float3 vecCross(Float3 a, Float3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void vecNormalise(Float3& v) {
    float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len == 0.0f) {
        v = {0.0f, 0.0f, 0.0f};
        return;
    }
    v.x /= len;
    v.y /= len;
    v.z /= len;
}

float vecDot(Float3 a, Float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
