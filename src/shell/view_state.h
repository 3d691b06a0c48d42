// The view state: everything the user changes from the keyboard and the mouse.
//
// One global instance, never reset. The window procedure changes it between
// frames; the frame pipeline is handed its FrameView part (render mode,
// object source, trails, selected profile, angles, zoom), and the map
// builders and the generators the values they need, by the shell.
#pragma once
#include <cstdint>

#include "pipeline/render_frame.h"
#include "procedural/generators.h"

// FrameView's fields, with the keys that change them: renderMode SPACE;
// objectSource 0 file, 1 heart, 2 tetrahedron, 3..5 generators, F2;
// trailsEnabled 0 or 255 (any non-zero is on), F1; selectedProfile 0..2, F9
// while a generator is shown; rotationAngles; viewScale viewHeight / 2 at
// start, F3/F4.
struct ViewState : FrameView {
    uint8_t texCoordKind;       // 0..3, F5
    uint8_t bumpSource;         // 0 noise, 1 grey of the texture; F6
    uint8_t textureVariant;     // 0 stripes, 1 wire frame; F7
    uint8_t rotationAxis;       // 0..2, F12
    uint32_t rotationStep;      // 0 or 1, F11
    uint8_t profileDrag;        // left button pressed outside the panel turns the profile
    uint32_t pointDrag;         // left button drags a panel point
    uint32_t draggedPoint;      // 0..11 a control point, 253/254 an axis point
    uint32_t profileAngles[3][3];
};

extern ViewState viewState;

// Start values; viewScale from the screen's viewHeight.
void resetViewState(uint16_t viewHeight);

// The view's part in building a procedural object.
inline GeneratorInputs generatorInputsOf(const ViewState& v) { return {v.profileAngles, v.texCoordKind}; }
