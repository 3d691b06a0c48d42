// Drawing one face through the bump, Gouraud-texture, double-texture and
// bump-texture fillers from one vertex description, with maps the test owns.
#pragma once
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "raster_calls.h"
#include "raster_canvas.h"

struct FaceVertex {
    int x, y, z;
    uint32_t texCoord = 0;     // TexCoord: the BumpMap (modes 4, 8) or the TextureMap (modes 6, 7, 8)
    uint32_t normalCoord = 0;  // NormalCoord: the EnvironmentMap (modes 4, 7, 8)
    uint32_t colour = 0;       // 0x00RRGGBB, the vertex colour of mode 6
};
using Face3 = std::array<FaceVertex, 3>;

struct FillerMaps {
    const uint32_t* environment;
    const uint32_t* texture;
    const uint8_t* bump;
};

// 512 x 512 maps of the tests' own.
struct OwnMaps {
    std::vector<uint32_t> environment = std::vector<uint32_t>(512 * 512);
    std::vector<uint32_t> texture = std::vector<uint32_t>(512 * 512);
    std::vector<uint8_t> bump = std::vector<uint8_t>(512 * 512);
    FillerMaps maps() const { return {environment.data(), texture.data(), bump.data()}; }
};

// Random texels, and heights that are mostly gentle (so that most pushed
// coordinates stay on the map) with now and then any height.
inline OwnMaps randomMaps(uint32_t seed) {
    OwnMaps m;
    std::mt19937 rng(seed);
    for (uint32_t& t : m.environment) t = static_cast<uint32_t>(rng());
    for (uint32_t& t : m.texture) t = static_cast<uint32_t>(rng());
    for (uint8_t& h : m.bump) h = static_cast<uint8_t>(rng() % 3 ? 120 + rng() % 16 : rng());
    return m;
}

inline size_t texelAt(int u, int v) { return static_cast<size_t>(v) * 512 + static_cast<size_t>(u); }

inline GouraudVertexShade shadeOf(const FaceVertex& v) {
    return {static_cast<uint16_t>(v.colour & 0xFF), static_cast<uint16_t>(v.colour >> 8 & 0xFF),
            static_cast<uint16_t>(v.colour >> 16 & 0xFF), static_cast<int16_t>(v.z)};
}
inline ScreenPoint pointOf(const FaceVertex& v) { return packScreenPoint(v.x, v.y); }
inline int16_t zOf(const FaceVertex& v) { return static_cast<int16_t>(v.z); }

inline void drawBump(Canvas& k, const FillerMaps& m, const Face3& f) {
    fillBumpTriangle(k.frame.data(), m.environment, m.bump, pointOf(f[0]), pointOf(f[1]), pointOf(f[2]), f[0].texCoord,
                     f[1].texCoord, f[2].texCoord, f[0].normalCoord, f[1].normalCoord, f[2].normalCoord, zOf(f[0]),
                     zOf(f[1]), zOf(f[2]), k.depth.data());
}
inline void drawGouraudTexture(Canvas& k, const FillerMaps& m, const Face3& f) {
    fillGouraudTextureTriangle(k.frame.data(), k.depth.data(), m.texture, pointOf(f[0]), pointOf(f[1]), pointOf(f[2]),
                               shadeOf(f[0]), shadeOf(f[1]), shadeOf(f[2]), f[0].texCoord, f[1].texCoord,
                               f[2].texCoord);
}
inline void drawDoubleTexture(Canvas& k, const FillerMaps& m, const Face3& f) {
    fillDoubleTextureTriangle(k.frame.data(), m.environment, m.texture, pointOf(f[0]), pointOf(f[1]), pointOf(f[2]),
                              f[0].texCoord, f[1].texCoord, f[2].texCoord, f[0].normalCoord, f[1].normalCoord,
                              f[2].normalCoord, zOf(f[0]), zOf(f[1]), zOf(f[2]), k.depth.data());
}
// The texture set apart from the bump set (the pipeline passes the same values twice).
inline void drawBumpTextureApart(Canvas& k, const FillerMaps& m, const Face3& f, const std::array<uint32_t, 3>& tex) {
    fillBumpTextureTriangle(k.frame.data(), m.environment, m.bump, pointOf(f[0]), pointOf(f[1]), pointOf(f[2]),
                            f[0].texCoord, f[1].texCoord, f[2].texCoord, f[0].normalCoord, f[1].normalCoord,
                            f[2].normalCoord, zOf(f[0]), zOf(f[1]), zOf(f[2]), k.depth.data(), m.texture, tex[0],
                            tex[1], tex[2]);
}
inline void drawBumpTexture(Canvas& k, const FillerMaps& m, const Face3& f) {
    drawBumpTextureApart(k, m, f, {f[0].texCoord, f[1].texCoord, f[2].texCoord});
}

using DrawFace = void (*)(Canvas&, const FillerMaps&, const Face3&);
struct NamedFiller {
    const char* name;
    DrawFace draw;
};
inline const std::array<NamedFiller, 4> combinedFillers = {{{"bump", drawBump},
                                                            {"gouraud texture", drawGouraudTexture},
                                                            {"double texture", drawDoubleTexture},
                                                            {"bump texture", drawBumpTexture}}};
