/*
 * Defines the shared drawing state; setScreenGeometry fills only the geometry, leaving both buffer
 * pointers as they were, initially null.
 */
#include "raster/screen.h"

ScreenGeometry screen;
uint32_t* FrameBuffer = nullptr;
int32_t* DepthBuffer = nullptr;

void setScreenGeometry(int width, int height) {
    screen.screenWidth = static_cast<uint16_t>(width);
    screen.screenHeight = height;
    // Height 471 gives 371 rows; a height below 100 would wrap to a large unsigned value.
    screen.viewHeight = static_cast<uint16_t>(height - 100);
    screen.centreX = width / 2;
    screen.centreY = height / 2;
    screen.boxMaxX = width - 3;
    screen.boxMaxY = height - 3;
    screen.boxMinX = 1;
    screen.boxMinY = 1;
}
