// The band's text where the build has no font renderer: the built-in bitmap font.
#include "platform/band_text.h"

void bandTextPrint(ClientImage& image, int x, int y, const char* text, int length) {
    clientImagePrintText(image, x, y, text, length);
}

const char* bandTextRenderer() { return "the built-in 6 x 14 bitmap font (this build has no font renderer)"; }

void bandTextShutdown() {}
