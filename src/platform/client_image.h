// The client area of the window as 32-bit pixels in memory, composited the way
// the window shows it. The headless back-end keeps it as its screen; the SDL
// back-end shows it through a texture.
//
// Pixels are 0x00RRGGBB, top row first, `width` pixels a row: the top byte of
// every copied pixel is dropped, so data that images carry there (the panel's
// hit-test codes) never reaches the client area. A new image is filled with
// the window's background colour, the light grey of the scroll-bar system
// colour.
//
// Scaling rule of clientImageStretchBlit (nearest neighbour, pixel centres):
// destination pixel (to.x + i, to.y + j) shows the source pixel
//     (from.x + floor((2i + 1) * from.width / (2 * to.width)),
//      from.y + floor((2j + 1) * from.height / (2 * to.height))),
// the source pixel under the destination pixel's centre. Equal sizes copy
// 1:1; a stretch repeats rows, a squeeze drops columns, evenly spread.
#pragma once
#include <cstdint>

#include "platform/platform.h"

constexpr uint32_t windowBackgroundColour = 0xC8C8C8;

struct ClientImage {
    uint32_t* pixels;   // width * height, null when there is none
    int32_t width;
    int32_t height;
};

// Allocates a width x height image filled with the background colour; false
// (and an empty image) when the size is not positive or the memory cannot be had.
bool clientImageCreate(ClientImage& image, int width, int height);
void clientImageRelease(ClientImage& image);
void clientImageFill(ClientImage& image, uint32_t colour);

// Copies source rectangle `from` of a 32-bit uncompressed top-down image
// (measured from its top-left corner) to client rectangle `to`, scaled as
// above. Only destination pixels inside the client area whose source pixel
// lies inside both `from` and the image as the header declares it
// (width x |height|) are written; nothing else is read. A rectangle of zero or
// negative size, or an image of another kind (bottom-up, not 32 bits,
// compressed), draws nothing.
void clientImageStretchBlit(ClientImage& image, const uint32_t* pixels, const ImageHeader& header,
                            ClientRect from, ClientRect to);

// The built-in font: fixed cells of ASCII 32..126 (other bytes print as '?').
constexpr int builtinFontCellWidth = 6;
constexpr int builtinFontCellHeight = 14;

// Prints `length` characters with the top-left of the first cell at (x, y):
// black glyphs on white cells, clipped to the client area.
void clientImagePrintText(ClientImage& image, int x, int y, const char* text, int length);
