#include "shell/view_state.h"

ViewState viewState;

void resetViewState(uint16_t viewHeight) {
    viewState = ViewState{};
    viewState.rotationStep = 1;
    // Halved as an integer, then converted: 668 rows give 334.0.
    viewState.viewScale = static_cast<float>(viewHeight / 2);
}
