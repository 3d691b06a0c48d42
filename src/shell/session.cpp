#include "shell/session.h"

#include <cstdlib>

#include "maps/lights.h"
#include "maps/tex_coords.h"
#include "maps/textures.h"
#include "mesh/builtin_objects.h"
#include "mesh/mesh_store.h"
#include "pipeline/render_frame.h"
#include "shell/view_state.h"
#include "procedural/generators.h"
#include "procedural/profile_panel.h"
#include "raster/screen.h"
#include "shell/object_file.h"
#include "shell/open_object_file.h"

namespace {

void* callocZeroed(size_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }

// How the buffers of the running session were had, to give them back alike.
void (*releaseMemory)(void*) = nullptr;

}  // namespace

bool startSession(const SessionStart& start) {
    const int w = start.screenWidth, h = start.screenHeight;
    if (w < minScreenWidth || h < minScreenHeight || w > maxScreenWidth || h > maxScreenHeight) return false;
    setScreenGeometry(w, h);
    void* (*alloc)(size_t) = start.allocZeroed ? start.allocZeroed : callocZeroed;
    releaseMemory = start.allocZeroed ? start.freeMemory : std::free;
    const size_t bufferBytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    FrameBuffer = static_cast<uint32_t*>(alloc(bufferBytes));
    DepthBuffer = FrameBuffer ? static_cast<int32_t*>(alloc(bufferBytes)) : nullptr;
    if (!FrameBuffer || !DepthBuffer) {
        endSession();
        return false;
    }
    forgetLastFrame();
    return true;
}

void endSession() {
    if (releaseMemory) {
        if (FrameBuffer) releaseMemory(FrameBuffer);
        if (DepthBuffer) releaseMemory(DepthBuffer);
    }
    FrameBuffer = nullptr;
    DepthBuffer = nullptr;
    releaseMemory = nullptr;
}

void startSessionView(uint64_t seed) {
    resetViewState(screen.viewHeight);
    initControlPoints(seed);
}

MeshFault loadObjectSource(uint8_t source) {
    switch (source) {
        case 0: {
            const MeshFault fault = loadObjectFileMesh();
            if (fault != MeshFault::none) return fault;
            break;
        }
        case 1: loadHeartObject(); break;
        case 2: loadTetrahedron(); break;
        default:
            redrawPanel();
            generateForSource(source, generatorInputsOf(viewState));
            break;
    }
    viewState.objectSource = source;
    prepareMesh();
    generateTexCoords(viewState.texCoordKind);
    return MeshFault::none;
}

void setObjectFileBytes(uint8_t* data, uint32_t size) {
    objectFile = {data, size, data && size >= 2 && objectDataIsAsc(data, size), {}};
    forgetObjectFileMesh();
}

void buildSessionMaps() {
    normaliseLights();
    buildEnvironmentMap();
    buildLightMap();
    buildBumpMap(viewState.bumpSource);
    buildStripeTexture();
}

void advanceRotation(int32_t steps) {
    uint32_t& angle = viewState.rotationAngles[viewState.rotationAxis];
    angle = (angle + static_cast<uint32_t>(steps) * viewState.rotationStep) & 255u;
}

uint32_t countCoveredPixels() {
    const size_t words = size_t(screen.screenWidth) * screen.viewHeight;
    const uint32_t clear = renderModeInfo(viewState.renderMode).depth == DepthKind::floating ? floatDepthClear : integerDepthClear;
    const uint32_t* depth = reinterpret_cast<const uint32_t*>(DepthBuffer);
    uint32_t n = 0;
    for (size_t i = 0; i < words; ++i) n += (FrameBuffer[i] != 0 || depth[i] != clear) ? 1u : 0u;
    return n;
}
