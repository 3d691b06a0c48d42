// Which part of a 32-bit image the Win32 back-end hands to StretchDIBits.
//
// GDI implementations have not agreed on the corner from which StretchDIBits
// measures the source y of a top-down image (documented: the top-left; some
// take it from the bottom-left), and GDI may read any row the header declares.
// So instead of converting y for one of them, the back-end describes to GDI
// only the rows the copy uses: the bits start at the rectangle's first stored
// row and the header declares exactly the rectangle's height. The source
// rectangle is then the whole height of that image, where both readings of y
// agree (y = 0). A single row needs no stride, so it is declared only as wide
// as the rectangle reaches, and GDI never reads past the pixels the copy uses.
//
// Pure arithmetic with no Win32 header, so that it is tested on every platform.
#pragma once
#include <cstdint>

#include "platform/platform.h"

struct DibCrop {
    bool drawable;          // false: not a 32-bit uncompressed image, or the rectangle
                            // is empty or leaves it
    int64_t firstPixel;     // offset of the first pixel handed to GDI, in pixels
    int32_t width;          // header width: the stride, or the reach of one row
    int32_t height;         // header height: the rectangle's height, negative for top-down
    int32_t sourceX;        // source rectangle in the cropped image: x, 0, w, h
};

// `from` is measured from the top-left corner of the 32-bit image `header` describes.
constexpr DibCrop cropForStretch(const ImageHeader& header, ClientRect from) {
    const int64_t rows = header.height < 0 ? -static_cast<int64_t>(header.height) : header.height;
    const int64_t right = static_cast<int64_t>(from.x) + from.width;
    const int64_t bottom = static_cast<int64_t>(from.y) + from.height;
    if (header.bitCount != 32 || header.compression != 0 || from.width <= 0 || from.height <= 0 || from.x < 0 || from.y < 0 || right > header.width ||
        bottom > rows) {
        return DibCrop{false, 0, 0, 0, 0};
    }
    const bool topDown = header.height < 0;
    // A bottom-up image stores its lowest row first.
    const int64_t firstStoredRow = topDown ? from.y : rows - bottom;
    const int32_t width = from.height == 1 ? static_cast<int32_t>(right) : header.width;
    return DibCrop{true, firstStoredRow * header.width, width, topDown ? -from.height : from.height,
                   from.x};
}
