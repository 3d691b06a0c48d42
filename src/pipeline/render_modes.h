// The fourteen render modes and the one table that says, for each, its band
// name, what the pipeline works out per vertex and per face for it, the kind of
// depth buffer it draws into and how it draws one face.
#pragma once
#include <cstdint>

#include "raster/raster.h"

enum class RenderMode : uint8_t {
    nodes,                // plots the vertices
    flat,                 // one colour a face
    gouraud,              // vertex colours interpolated
    environmentMapping,   // the EnvironmentMap at the normal coordinates
    bumpMapping,          // the EnvironmentMap pushed by the BumpMap
    textureMapping,       // the TextureMap at the texture coordinates
    gouraudTexture,       // the TextureMap times the vertex colours
    doubleTexture,        // the TextureMap times the EnvironmentMap
    bumpTexture,          // bump mapping times the TextureMap
    gouraudLine,          // the first edge of each face, vertex colours
    floatDepthFlat,       // flat, with a float depth buffer
    environmentLine,      // the first edge, EnvironmentMap texels
    textureLine,          // the first edge, TextureMap texels
    simpleLine,           // the first edge in green, no depth
};
constexpr int renderModeCount = 14;
constexpr int modeNameLength = 36;

// What a mode needs of each vertex or face, as bits.
enum FrameNeeds : uint8_t {
    needsFaceColour = 1,     // the LightMap texel of the face's mean normal
    needsNormalCoord = 2,    // each vertex's NormalCoord
    needsVertexColour = 4,   // each vertex's LightMap colour (at its NormalCoord)
    needsTexCoord = 8,       // each vertex's TexCoord
};
enum class DepthKind : uint8_t { none, integer, floating };

struct RenderModeInfo {
    // The band text: exactly 36 characters, blank-padded, printed without its terminator.
    char name[modeNameLength + 1];
    uint8_t needs;        // FrameNeeds bits
    DepthKind depth;      // the depth buffer's words: the clear value and how they are compared
    // Draws faces first .. end-1 in order into the target's band of rows (the
    // vertices and the simple lines, which know no depth, draw the whole view).
    void (*drawFaces)(const RasterTarget& target, uint32_t first, uint32_t end);
    // What drawing one pixel of a face costs, about, in flat-shaded pixels; 0
    // for the modes that draw points or lines, whose rows cost about their
    // set-up alone. It balances the bands of a frame drawn on several threads.
    uint8_t pixelCost;
};

extern const RenderModeInfo renderModes[renderModeCount];

inline const RenderModeInfo& renderModeInfo(RenderMode mode) { return renderModes[static_cast<uint8_t>(mode)]; }
// The mode after `mode`, the last followed by the first.
inline RenderMode nextRenderMode(RenderMode mode) {
    return static_cast<RenderMode>((static_cast<uint8_t>(mode) + 1) % renderModeCount);
}
