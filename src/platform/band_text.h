// The text of the header band (the mode name) as every back-end that
// composites a client image draws it: the headless screenshot and the SDL
// window show the same pixels.
//
// Where the build has SDL2_ttf and fontconfig (Linux), the text is rendered
// by FreeType through SDL2_ttf in the font fontconfig gives for "DejaVu Sans"
// at 13 pixels, black on an opaque white box the height of the font's line,
// from the given top-left corner; no display is needed. Without those, or
// where no font file is found, the built-in bitmap font of client_image.h
// draws it. The Win32 window prints with GDI's TextOutA instead.
#pragma once

#include "platform/client_image.h"

// Draws `length` characters (at most 255 are rendered) with the top-left of
// the box at (x, y), clipped to the image. The last text rendered is kept,
// so printing the same name every frame renders it once.
void bandTextPrint(ClientImage& image, int x, int y, const char* text, int length);

// Which renderer bandTextPrint uses, in words for --help: the font file, or
// the built-in bitmap font and why. Looks the font up the first time.
const char* bandTextRenderer();

// Releases the font and the rendering library; the next print opens them again.
void bandTextShutdown();
