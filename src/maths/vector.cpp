/*
 * Scales a vector by its length, testing for zero before it divides.
 */
#include "maths/vector.h"

#include <cmath>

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
