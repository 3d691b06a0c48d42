#include "pipeline/view_state.h"

ViewState viewState;

// Each text is exactly 36 characters; the terminator is never printed.
const char modeNames[renderModeCount][modeNameLength + 1] = {
    "Nodes of object                     ",
    "Flat Shading                        ",
    "Gouraud Shading                     ",
    "Spherical Environment Mapping       ",
    "Bump Mapping                        ",
    "Texture Maping                      ",
    "Gouraud Shading and Texture Mapping ",
    "Double Texture Mapping              ",
    "Bump and Texture Mapping Pararell   ",
    "Gouraud Shaded Line                 ",
    "Flat Shading with Float zBuffer     ",
    "Textured Line - Env. Mapping        ",
    "Textured Line                       ",
    "Simple line without z coord. interp.",
};

void resetViewState(uint16_t viewHeight) {
    viewState = ViewState{};
    viewState.rotationStep = 1;
    // Halved as an integer, then converted: 668 rows give 334.0.
    viewState.viewScale = static_cast<float>(viewHeight / 2);
}
