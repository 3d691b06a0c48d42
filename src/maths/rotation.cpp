#include "maths/rotation.h"

#include <bit>

#if KALVORIA_SIMD
#include <emmintrin.h>
#endif

const float angleFactor = std::bit_cast<float>(angleFactorBits);

namespace {
// sin and cos of a * angleFactor for the 256 angles a, as single-precision bit
// patterns: what glibc's sinf and cosf give, from which every golden frame was
// taken. C libraries differ in the last bit for a few of these angles (musl,
// which the browser build links, gives the neighbouring value for the sine of
// 12, 22, 23, 134 and 151 and the cosine of 51, 59 and 187), and the mesh must
// turn alike on every platform. Each entry is within one unit in the last
// place of the value rounded from the double-precision sine or cosine.
constexpr uint32_t sineBits[256] = {
    0x00000000u, 0x3cc90aafu, 0x3d48fb2fu, 0x3d96a905u, 0x3dc8bd35u, 0x3dfab271u, 0x3e164083u, 0x3e2f10a2u,
    0x3e47c5c1u, 0x3e605c12u, 0x3e78cfcbu, 0x3e888e93u, 0x3e94a032u, 0x3ea09ae4u, 0x3eac7cd3u, 0x3eb84429u,
    0x3ec3ef15u, 0x3ecf7bcau, 0x3edae87fu, 0x3ee63374u, 0x3ef15ae9u, 0x3efc5d26u, 0x3f039c3cu, 0x3f08f59au,
    0x3f0e39dau, 0x3f13682au, 0x3f187fbfu, 0x3f1d7fd1u, 0x3f226799u, 0x3f273656u, 0x3f2beb49u, 0x3f3085bau,
    0x3f3504f3u, 0x3f396841u, 0x3f3daef9u, 0x3f41d870u, 0x3f45e403u, 0x3f49d112u, 0x3f4d9f02u, 0x3f514d3du,
    0x3f54db31u, 0x3f584853u, 0x3f5b941au, 0x3f5ebe05u, 0x3f61c597u, 0x3f64aa58u, 0x3f676bd8u, 0x3f6a09a6u,
    0x3f6c835eu, 0x3f6ed89du, 0x3f710908u, 0x3f731447u, 0x3f74fa0au, 0x3f76ba07u, 0x3f7853f8u, 0x3f79c79du,
    0x3f7b14beu, 0x3f7c3b28u, 0x3f7d3aacu, 0x3f7e1323u, 0x3f7ec46du, 0x3f7f4e6du, 0x3f7fb10fu, 0x3f7fec43u,
    0x3f800000u, 0x3f7fec43u, 0x3f7fb10fu, 0x3f7f4e6eu, 0x3f7ec46du, 0x3f7e1324u, 0x3f7d3aacu, 0x3f7c3b28u,
    0x3f7b14bfu, 0x3f79c79eu, 0x3f7853f8u, 0x3f76ba08u, 0x3f74fa0bu, 0x3f731448u, 0x3f710908u, 0x3f6ed89eu,
    0x3f6c835fu, 0x3f6a09a7u, 0x3f676bd8u, 0x3f64aa5au, 0x3f61c598u, 0x3f5ebe06u, 0x3f5b941cu, 0x3f584854u,
    0x3f54db32u, 0x3f514d3du, 0x3f4d9f04u, 0x3f49d113u, 0x3f45e404u, 0x3f41d873u, 0x3f3daefbu, 0x3f396842u,
    0x3f3504f3u, 0x3f3085bdu, 0x3f2beb4bu, 0x3f273656u, 0x3f22679cu, 0x3f1d7fd3u, 0x3f187fc1u, 0x3f13682du,
    0x3f0e39dcu, 0x3f08f59cu, 0x3f039c3du, 0x3efc5d2cu, 0x3ef15aedu, 0x3ee63376u, 0x3edae887u, 0x3ecf7bceu,
    0x3ec3ef17u, 0x3eb84431u, 0x3eac7cd9u, 0x3ea09ae8u, 0x3e94a033u, 0x3e888e9au, 0x3e78cfd4u, 0x3e605c17u,
    0x3e47c5d1u, 0x3e2f10adu, 0x3e16408au, 0x3dfab295u, 0x3dc8bd4fu, 0x3d96a915u, 0x3d48fb3du, 0x3cc90b26u,
    0x34222169u, 0xbcc90a84u, 0xbd48faecu, 0xbd96a8ecu, 0xbdc8bd27u, 0xbdfab26du, 0xbe164076u, 0xbe2f1099u,
    0xbe47c5bdu, 0xbe605c04u, 0xbe78cfc1u, 0xbe888e90u, 0xbe94a029u, 0xbea09adeu, 0xbeac7cd0u, 0xbeb84428u,
    0xbec3ef0eu, 0xbecf7bc5u, 0xbedae87eu, 0xbee6336du, 0xbef15ae4u, 0xbefc5d23u, 0xbf039c39u, 0xbf08f597u,
    0xbf0e39d8u, 0xbf136829u, 0xbf187fbdu, 0xbf1d7fcfu, 0xbf226798u, 0xbf273652u, 0xbf2beb47u, 0xbf3085b9u,
    0xbf3504f0u, 0xbf39683fu, 0xbf3daef7u, 0xbf41d86fu, 0xbf45e403u, 0xbf49d113u, 0xbf4d9effu, 0xbf514d3au,
    0xbf54db2fu, 0xbf584851u, 0xbf5b9419u, 0xbf5ebe05u, 0xbf61c594u, 0xbf64aa56u, 0xbf676bd6u, 0xbf6a09a5u,
    0xbf6c835eu, 0xbf6ed89du, 0xbf710908u, 0xbf731445u, 0xbf74fa09u, 0xbf76ba06u, 0xbf7853f7u, 0xbf79c79du,
    0xbf7b14beu, 0xbf7c3b28u, 0xbf7d3aabu, 0xbf7e1323u, 0xbf7ec46du, 0xbf7f4e6du, 0xbf7fb10fu, 0xbf7fec43u,
    0xbf800000u, 0xbf7fec43u, 0xbf7fb10fu, 0xbf7f4e6eu, 0xbf7ec46du, 0xbf7e1324u, 0xbf7d3aacu, 0xbf7c3b29u,
    0xbf7b14c0u, 0xbf79c79fu, 0xbf7853f9u, 0xbf76ba08u, 0xbf74fa0bu, 0xbf731448u, 0xbf71090bu, 0xbf6ed8a0u,
    0xbf6c8360u, 0xbf6a09a8u, 0xbf676bd9u, 0xbf64aa5au, 0xbf61c598u, 0xbf5ebe09u, 0xbf5b941du, 0xbf584855u,
    0xbf54db33u, 0xbf514d3fu, 0xbf4d9f03u, 0xbf49d117u, 0xbf45e408u, 0xbf41d874u, 0xbf3daefcu, 0xbf396844u,
    0xbf3504f5u, 0xbf3085bcu, 0xbf2beb50u, 0xbf27365bu, 0xbf22679eu, 0xbf1d7fd5u, 0xbf187fc3u, 0xbf13682cu,
    0xbf0e39dbu, 0xbf08f5a1u, 0xbf039c43u, 0xbefc5d31u, 0xbef15af2u, 0xbee6337bu, 0xbedae884u, 0xbecf7bccu,
    0xbec3ef24u, 0xbeb84436u, 0xbeac7cdeu, 0xbea09aedu, 0xbe94a037u, 0xbe888e97u, 0xbe78cfeeu, 0xbe605c31u,
    0xbe47c5dbu, 0xbe2f10b7u, 0xbe164094u, 0xbdfab28au, 0xbdc8bd44u, 0xbd96a949u, 0xbd48fba6u, 0xbcc90b77u,
};
constexpr uint32_t cosineBits[256] = {
    0x3f800000u, 0x3f7fec43u, 0x3f7fb10fu, 0x3f7f4e6du, 0x3f7ec46du, 0x3f7e1324u, 0x3f7d3aacu, 0x3f7c3b28u,
    0x3f7b14bfu, 0x3f79c79du, 0x3f7853f8u, 0x3f76ba07u, 0x3f74fa0bu, 0x3f731447u, 0x3f710908u, 0x3f6ed89eu,
    0x3f6c835fu, 0x3f6a09a7u, 0x3f676bd8u, 0x3f64aa59u, 0x3f61c598u, 0x3f5ebe06u, 0x3f5b941au, 0x3f584853u,
    0x3f54db31u, 0x3f514d3du, 0x3f4d9f03u, 0x3f49d113u, 0x3f45e404u, 0x3f41d870u, 0x3f3daefau, 0x3f396842u,
    0x3f3504f4u, 0x3f3085bbu, 0x3f2beb4au, 0x3f273657u, 0x3f22679au, 0x3f1d7fd2u, 0x3f187fc0u, 0x3f13682bu,
    0x3f0e39dbu, 0x3f08f59bu, 0x3f039c3eu, 0x3efc5d2au, 0x3ef15aebu, 0x3ee63377u, 0x3edae881u, 0x3ecf7bccu,
    0x3ec3ef15u, 0x3eb8442bu, 0x3eac7cd7u, 0x3ea09ae6u, 0x3e94a034u, 0x3e888e93u, 0x3e78cfd0u, 0x3e605c1au,
    0x3e47c5c4u, 0x3e2f10a8u, 0x3e164085u, 0x3dfab27cu, 0x3dc8bd45u, 0x3d96a90bu, 0x3d48fb49u, 0x3cc90abeu,
    0x33a22169u, 0xbcc90a6du, 0xbd48fb21u, 0xbd96a8f7u, 0xbdc8bd31u, 0xbdfab267u, 0xbe16407bu, 0xbe2f109eu,
    0xbe47c5bau, 0xbe605c10u, 0xbe78cfc6u, 0xbe888e8eu, 0xbe94a02fu, 0xbea09ae1u, 0xbeac7cd2u, 0xbeb84426u,
    0xbec3ef10u, 0xbecf7bc8u, 0xbedae880u, 0xbee6336fu, 0xbef15ae6u, 0xbefc5d26u, 0xbf039c3au, 0xbf08f599u,
    0xbf0e39d9u, 0xbf13682au, 0xbf187fbeu, 0xbf1d7fd0u, 0xbf226799u, 0xbf273653u, 0xbf2beb48u, 0xbf3085bau,
    0xbf3504f3u, 0xbf396840u, 0xbf3daef8u, 0xbf41d870u, 0xbf45e401u, 0xbf49d111u, 0xbf4d9f02u, 0xbf514d3bu,
    0xbf54db30u, 0xbf584852u, 0xbf5b941au, 0xbf5ebe04u, 0xbf61c597u, 0xbf64aa59u, 0xbf676bd6u, 0xbf6a09a6u,
    0xbf6c835eu, 0xbf6ed89cu, 0xbf710907u, 0xbf731447u, 0xbf74fa0bu, 0xbf76ba06u, 0xbf7853f7u, 0xbf79c79du,
    0xbf7b14beu, 0xbf7c3b27u, 0xbf7d3aacu, 0xbf7e1323u, 0xbf7ec46du, 0xbf7f4e6du, 0xbf7fb10fu, 0xbf7fec43u,
    0xbf800000u, 0xbf7fec43u, 0xbf7fb10fu, 0xbf7f4e6eu, 0xbf7ec46du, 0xbf7e1324u, 0xbf7d3aacu, 0xbf7c3b28u,
    0xbf7b14bfu, 0xbf79c79eu, 0xbf7853f9u, 0xbf76ba08u, 0xbf74fa0cu, 0xbf731448u, 0xbf710909u, 0xbf6ed89eu,
    0xbf6c8360u, 0xbf6a09a8u, 0xbf676bd8u, 0xbf64aa5bu, 0xbf61c599u, 0xbf5ebe06u, 0xbf5b941du, 0xbf584855u,
    0xbf54db33u, 0xbf514d3eu, 0xbf4d9f05u, 0xbf49d114u, 0xbf45e405u, 0xbf41d873u, 0xbf3daefbu, 0xbf396843u,
    0xbf3504f7u, 0xbf3085beu, 0xbf2beb4cu, 0xbf273657u, 0xbf22679au, 0xbf1d7fd1u, 0xbf187fc5u, 0xbf13682eu,
    0xbf0e39ddu, 0xbf08f59du, 0xbf039c3eu, 0xbefc5d27u, 0xbef15af6u, 0xbee6337fu, 0xbedae889u, 0xbecf7bd1u,
    0xbec3ef1au, 0xbeb8442cu, 0xbeac7cd4u, 0xbea09af2u, 0xbe94a03du, 0xbe888e9cu, 0xbe78cfd9u, 0xbe605c1cu,
    0xbe47c5c6u, 0xbe2f10a2u, 0xbe16409eu, 0xbdfab2a0u, 0xbdc8bd59u, 0xbd96a91fu, 0xbd48fb52u, 0xbcc90acfu,
    0x324cde2eu, 0x3cc909dcu, 0x3d48fad8u, 0x3d96a8e2u, 0x3dc8bd1du, 0x3dfab263u, 0x3e164080u, 0x3e2f1084u,
    0x3e47c5a9u, 0x3e605bffu, 0x3e78cfbcu, 0x3e888e8du, 0x3e94a02eu, 0x3ea09ae3u, 0x3eac7cc6u, 0x3eb8441eu,
    0x3ec3ef0cu, 0x3ecf7bc3u, 0x3edae87bu, 0x3ee63372u, 0x3ef15ae9u, 0x3efc5d1au, 0x3f039c38u, 0x3f08f596u,
    0x3f0e39d7u, 0x3f136828u, 0x3f187fbfu, 0x3f1d7fcbu, 0x3f226794u, 0x3f273651u, 0x3f2beb46u, 0x3f3085b8u,
    0x3f3504f1u, 0x3f396841u, 0x3f3daef4u, 0x3f41d86cu, 0x3f45e400u, 0x3f49d10fu, 0x3f4d9f00u, 0x3f514d3cu,
    0x3f54db31u, 0x3f58484fu, 0x3f5b9417u, 0x3f5ebe03u, 0x3f61c595u, 0x3f64aa58u, 0x3f676bd7u, 0x3f6a09a6u,
    0x3f6c835cu, 0x3f6ed89bu, 0x3f710906u, 0x3f731446u, 0x3f74fa0au, 0x3f76ba07u, 0x3f7853f6u, 0x3f79c79cu,
    0x3f7b14bdu, 0x3f7c3b27u, 0x3f7d3aabu, 0x3f7e1323u, 0x3f7ec46du, 0x3f7f4e6du, 0x3f7fb10fu, 0x3f7fec43u,
};
}  // namespace

float angleSine(uint32_t angle) { return std::bit_cast<float>(sineBits[angle & 255u]); }
float angleCosine(uint32_t angle) { return std::bit_cast<float>(cosineBits[angle & 255u]); }

Matrix3 buildRotationMatrix(const uint32_t angles[3]) {
    float s0 = angleSine(angles[0]), c0 = angleCosine(angles[0]);
    float s1 = angleSine(angles[1]), c1 = angleCosine(angles[1]);
    float s2 = angleSine(angles[2]), c2 = angleCosine(angles[2]);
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

#if KALVORIA_SIMD
// Four points side by side: their x, y and z each in a register of their own.
struct FourPoints {
    __m128 x, y, z;
};
// p[0..3], 48 bytes: x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3 taken apart.
inline FourPoints loadFourPoints(const Float3* p) {
    const float* f = &p->x;
    const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
    const __m128 x23 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2));   // x2 x2 x3 x3
    const __m128 y01 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1));   // y0 y0 y1 y1
    const __m128 y23 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3));   // y2 y2 y3 y3
    const __m128 z01 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2));   // z0 z0 z1 z1
    const __m128 z23 = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0));   // z2 z2 z3 z3
    return {_mm_shuffle_ps(a, x23, _MM_SHUFFLE(2, 0, 3, 0)), _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(2, 0, 2, 0)),
            _mm_shuffle_ps(z01, z23, _MM_SHUFFLE(2, 0, 2, 0))};
}
// The inverse of loadFourPoints.
inline void storeFourPoints(Float3* p, const FourPoints& q) {
    float* f = &p->x;
    const __m128 xy01 = _mm_unpacklo_ps(q.x, q.y);                               // x0 y0 x1 y1
    const __m128 xy23 = _mm_unpackhi_ps(q.x, q.y);                               // x2 y2 x3 y3
    const __m128 z0x1 = _mm_shuffle_ps(q.z, q.x, _MM_SHUFFLE(1, 1, 0, 0));      // z0 z0 x1 x1
    const __m128 y1z1 = _mm_shuffle_ps(q.y, q.z, _MM_SHUFFLE(1, 1, 1, 1));      // y1 y1 z1 z1
    const __m128 z2x3 = _mm_shuffle_ps(q.z, q.x, _MM_SHUFFLE(3, 3, 2, 2));      // z2 z2 x3 x3
    const __m128 y3z3 = _mm_shuffle_ps(q.y, q.z, _MM_SHUFFLE(3, 3, 3, 3));      // y3 y3 z3 z3
    _mm_storeu_ps(f, _mm_shuffle_ps(xy01, z0x1, _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(f + 4, _mm_shuffle_ps(y1z1, xy23, _MM_SHUFFLE(1, 0, 2, 0)));
    _mm_storeu_ps(f + 8, _mm_shuffle_ps(z2x3, y3z3, _MM_SHUFFLE(2, 0, 2, 0)));
}
// apply on four points, each sum formed in the same order.
inline FourPoints applyToFour(const Matrix3& matrix, const FourPoints& p) {
    const auto& m = matrix.m;
    auto row = [&](int i) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(p.x, _mm_set1_ps(m[i][0])), _mm_mul_ps(p.y, _mm_set1_ps(m[i][1]))),
                          _mm_mul_ps(p.z, _mm_set1_ps(m[i][2])));
    };
    return {row(0), row(1), row(2)};
}
#endif

// dst[i] = M * src[i] (+ offset) for i < count, four points at a time where
// the lanes are.
template <bool shifted>
void transformRun(const Matrix3& matrix, const Float3* src, Float3* dst, uint32_t count, Float3 offset) {
    uint32_t i = 0;
#if KALVORIA_SIMD
    for (; count - i >= 4; i += 4) {
        FourPoints q = applyToFour(matrix, loadFourPoints(src + i));
        if constexpr (shifted) {
            q.x = _mm_add_ps(q.x, _mm_set1_ps(offset.x));
            q.y = _mm_add_ps(q.y, _mm_set1_ps(offset.y));
            q.z = _mm_add_ps(q.z, _mm_set1_ps(offset.z));
        }
        storeFourPoints(dst + i, q);
    }
#endif
    for (; i < count; ++i) {
        const Float3 p = apply(matrix, src[i]);
        dst[i] = shifted ? Float3{p.x + offset.x, p.y + offset.y, p.z + offset.z} : p;
    }
}
}  // namespace

void transformPoints(const Matrix3& matrix, const Float3* src, Float3* dst, uint32_t count) {
    transformRun<false>(matrix, src, dst, count, {});
}

void transformAndShiftPoints(const Matrix3& matrix, const Float3* src, Float3* dst, uint32_t count, Float3 offset) {
    transformRun<true>(matrix, src, dst, count, offset);
}

Matrix3 scaleMatrix(const Matrix3& matrix, float factor) {
    Matrix3 s;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s.m[i][j] = matrix.m[i][j] * factor;
    return s;
}
