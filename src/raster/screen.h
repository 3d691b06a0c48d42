// Screen geometry and the two full-screen buffers every drawing routine writes.
//
// Fixed at start-up from the screen size and never changed. Pixel (x, y) of
// either buffer is element y * screenWidth + x; rows 0..viewHeight-1 are
// cleared every frame and shown, the rows below are a margin that is never
// shown. FrameBuffer pixels are 0xAARRGGBB; DepthBuffer words are signed
// 24.8 depths (or floats in the float-depth mode), smaller is nearer.
#pragma once
#include <cstdint>

struct ScreenGeometry {
    uint16_t screenWidth;
    int32_t screenHeight;
    uint16_t viewHeight;   // screenHeight - 100
    int32_t centreX;       // screenWidth / 2
    int32_t centreY;       // screenHeight / 2: half the full height, not of viewHeight
    int32_t boxMaxX, boxMaxY;   // selection-box limits: (screenWidth - 3, screenHeight - 3)
    int32_t boxMinX, boxMinY;   // and (1, 1)
};

extern ScreenGeometry screen;
extern uint32_t* FrameBuffer;
extern int32_t* DepthBuffer;

// The smallest screen the program accepts: the 400 x 400 panel must leave at
// least one picture column beside it (width > 400) and start below the header
// band (viewHeight - 370 >= 1). Routines called directly, as in tests, may use
// any screen with viewHeight >= 4.
constexpr int minScreenWidth = 401;
constexpr int minScreenHeight = 471;
constexpr int maxScreenWidth = 16384;
constexpr int maxScreenHeight = 16384;

// Sets every field of `screen` from the measured screen size.
void setScreenGeometry(int width, int height);
