// The window procedure: every key and mouse action, with all its consequences
// carried out before it returns, so the next frame sees a complete state.
#include <cstring>

#include "maps/lights.h"
#include "maps/tex_coords.h"
#include "maps/textures.h"
#include "mesh/builtin_objects.h"
#include "mesh/mesh_store.h"
#include "shell/view_state.h"
#include "procedural/generators.h"
#include "procedural/profile_panel.h"
#include "raster/screen.h"
#include "shell/export_files.h"
#include "shell/open_object_file.h"
#include "shell/session.h"
#include "shell/shell.h"

namespace {

// Zoom factors, exactly these single-precision values.
constexpr float zoomIn = 1.2f;    // 0x3F99999A
constexpr float zoomOut = 0.8f;   // 0x3F4CCCCD

void blankHeaderBand() {
    static const uint32_t blackPixel = 0;
    platform().stretchBlit(&blackPixel, mainImageHeader, {0, 0, 1, 1}, {0, 0, screen.screenWidth, headerBandRows});
}

void handleKey(uint32_t key) {
    ViewState& v = viewState;
    switch (key) {
        case VKEY_SPACE:
            v.renderMode = nextRenderMode(v.renderMode);
            blankHeaderBand();
            break;
        case VKEY_TAB:
            randomiseLights(platform().cycleCounter());
            normaliseLights();
            buildLightMap();
            buildEnvironmentMap();
            break;
        case vkeyF(1):
            v.trailsEnabled = static_cast<uint8_t>(~v.trailsEnabled);
            break;
        case vkeyF(2):
            v.objectSource = static_cast<uint8_t>((v.objectSource + 1) % objectSourceCount);
            loadObjectSource(v.objectSource);   // the file was accepted at start, so it parses again
            break;
        case vkeyF(3):
        case VKEY_ADD:
            v.viewScale *= zoomIn;
            break;
        case vkeyF(4):
        case VKEY_SUBTRACT:
            v.viewScale *= zoomOut;
            break;
        case vkeyF(5):
            v.texCoordKind = static_cast<uint8_t>((v.texCoordKind + 1) % 4);
            generateTexCoords(viewState.texCoordKind);
            break;
        case vkeyF(6):
            v.bumpSource = static_cast<uint8_t>((v.bumpSource + 1) % 2);
            buildBumpMap(viewState.bumpSource);
            break;
        case vkeyF(7):
            v.textureVariant = static_cast<uint8_t>((v.textureVariant + 1) % 2);
            if (v.textureVariant == 0)
                buildStripeTexture();
            else
                buildWireTexture();
            buildBumpMap(viewState.bumpSource);
            break;
        case vkeyF(8):
            writeExportFiles();
            break;
        case vkeyF(9):
            if (isProceduralSource(v.objectSource)) {
                v.selectedProfile = static_cast<uint8_t>((v.selectedProfile + 1) % 3);
                redrawPanel();
                generateForSource(v.objectSource, generatorInputsOf(viewState));
            }
            break;
        case vkeyF(11):
            v.rotationStep = (v.rotationStep + 1) & 1u;
            break;
        case vkeyF(12):
            v.rotationAxis = static_cast<uint8_t>(v.rotationAxis + 1 >= 3 ? 0 : v.rotationAxis + 1);
            break;
        case VKEY_ESCAPE:
            platform().postQuitMessage(0);
            break;
        default:
            break;
    }
}

struct PanelPosition {
    int32_t px, py;
    bool inside() const { return px >= 0 && py >= 0; }
};

PanelPosition panelPositionOf(uint32_t lParam) {
    int32_t x = static_cast<int16_t>(lParam & 0xFFFFu), y = static_cast<int16_t>(lParam >> 16);
    return {x - (screen.screenWidth - panelSize), y - (screen.viewHeight - 370)};
}

void handleButtonDown(uint32_t lParam) {
    if (!isProceduralSource(viewState.objectSource)) return;
    PanelPosition pos = panelPositionOf(lParam);
    if (!pos.inside()) {
        viewState.profileDrag = 1;
        return;
    }
    uint8_t code = pointAtPanelPixel(pos.px, pos.py);
    if (code == noPointIndex) return;
    viewState.draggedPoint = code;
    viewState.pointDrag = 1;
}

void handleMouseMove(uint32_t lParam) {
    ViewState& v = viewState;
    int32_t x = static_cast<int16_t>(lParam & 0xFFFFu), y = static_cast<int16_t>(lParam >> 16);
    if (v.profileDrag && isProceduralSource(v.objectSource)) {
        // The angles follow the position itself and repeat every 256 pixels.
        v.profileAngles[v.selectedProfile][0] = static_cast<uint32_t>(x) & 255u;
        v.profileAngles[v.selectedProfile][1] = static_cast<uint32_t>(y - headerBandRows) & 255u;
        redrawPanel();
        generateForSource(v.objectSource, generatorInputsOf(viewState));
    }
    if (v.pointDrag) {
        PanelPosition pos = panelPositionOf(lParam);
        if (pos.inside()) {
            setPanelPoint(v.draggedPoint, pos.px, pos.py);
            redrawPanel();
            generateForSource(v.objectSource, generatorInputsOf(viewState));
        }
    }
}

}  // namespace

intptr_t windowProc(const Message& message) {
    switch (message.type) {
        case MSG_KEYDOWN:
            handleKey(message.wParam);
            return 0;   // consumed, never passed on
        case MSG_LBUTTONDOWN:
            handleButtonDown(message.lParam);
            break;
        case MSG_MOUSEMOVE:
            handleMouseMove(message.lParam);
            break;
        case MSG_LBUTTONUP:
            viewState.profileDrag = 0;
            viewState.pointDrag = 0;
            break;
        case MSG_DESTROY:
            platform().postQuitMessage(0);
            return 0;
        default:
            break;
    }
    return platform().defaultWindowProc(message);
}
