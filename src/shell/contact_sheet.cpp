#include "shell/contact_sheet.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pipeline/render_frame.h"
#include "shell/session.h"
#include "shell/view_state.h"
#include "platform/band_text.h"
#include "platform/client_image.h"
#include "platform/platform.h"
#include "platform/png_writer.h"
#include "raster/screen.h"

namespace {

// The brightest of four pixels, channel by channel (the top byte dropped): a
// mean would dim the one-pixel dots and lines of the point and line modes to
// a quarter.
uint32_t maxOfFour(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t brightest = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t m = (a >> shift) & 255;
        m = std::max(m, (b >> shift) & 255);
        m = std::max(m, (c >> shift) & 255);
        m = std::max(m, (d >> shift) & 255);
        brightest |= m << shift;
    }
    return brightest;
}

void drawPicture(ClientImage& sheet, int left, int top, int width, int height) {
    const int stride = screen.screenWidth;
    for (int y = 0; y < height; ++y) {
        const uint32_t* upper = FrameBuffer + size_t(2 * y) * stride;
        const uint32_t* lower = upper + stride;
        uint32_t* target = sheet.pixels + size_t(top + y) * sheet.width + left;
        for (int x = 0; x < width; ++x)
            target[x] = maxOfFour(upper[2 * x], upper[2 * x + 1], lower[2 * x], lower[2 * x + 1]);
    }
}

// "N  Name" without the blanks that pad the name to 36 characters.
int labelOf(int mode, char* label, size_t capacity) {
    int nameLength = modeNameLength;
    const char* name = renderModeInfo(static_cast<RenderMode>(mode)).name;
    while (nameLength > 0 && name[nameLength - 1] == ' ') --nameLength;
    return std::snprintf(label, capacity, "%d  %.*s", mode, nameLength, name);
}

}  // namespace

bool writeContactSheet(const char* path) {
    const int pictureWidth = screen.screenWidth / 2, pictureHeight = screen.viewHeight / 2;
    const int cellWidth = pictureWidth, cellHeight = contactSheetLabelRows + pictureHeight;
    const int width = contactSheetColumns * (cellWidth + contactSheetGap) + contactSheetGap;
    const int height = contactSheetRows * (cellHeight + contactSheetGap) + contactSheetGap;
    ClientImage sheet{};
    if (!clientImageCreate(sheet, width, height)) return false;
    clientImageFill(sheet, contactSheetBackground);

    // The last frame was drawn before the frame loop advanced the angle.
    const ViewState kept = viewState;
    advanceRotation(-1);
    const size_t shownPixels = size_t(screen.screenWidth) * screen.viewHeight;
    std::vector<uint32_t> shown(FrameBuffer, FrameBuffer + shownPixels);
    for (int mode = 0; mode < renderModeCount; ++mode) {
        viewState.renderMode = static_cast<RenderMode>(mode);
        std::memset(FrameBuffer, 0, shownPixels * 4);
        renderFrame(viewState);
        const int left = contactSheetGap + (mode % contactSheetColumns) * (cellWidth + contactSheetGap);
        const int top = contactSheetGap + (mode / contactSheetColumns) * (cellHeight + contactSheetGap);
        drawPicture(sheet, left, top + contactSheetLabelRows, pictureWidth, pictureHeight);
        char label[64];
        bandTextPrint(sheet, left + 4, top + 4, label, labelOf(mode, label, sizeof label));
    }
    viewState = kept;
    std::memcpy(FrameBuffer, shown.data(), shownPixels * 4);
    forgetLastFrame();

    const bool written = writePngRgb(path, sheet.pixels, sheet.width, sheet.height, size_t(sheet.width));
    clientImageRelease(sheet);
    return written;
}
