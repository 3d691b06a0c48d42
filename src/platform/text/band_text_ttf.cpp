// The band's text through SDL2_ttf (FreeType) in the font fontconfig finds
// for "DejaVu Sans"; the bitmap font where none is found.
#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/band_text.h"

namespace {

// Pixel height of the text font, close to the default font of a Win32 window.
constexpr int fontPixelSize = 13;
constexpr size_t maxTextLength = 255;

struct BandText {
    bool looked;        // the font has been looked for
    TTF_Font* font;     // null: the built-in font
    char fontFile[512];
    // The last text rendered, kept so that the name printed every frame is rendered once.
    char text[maxTextLength + 1];
    int textLength;     // -1: none yet
    std::vector<uint32_t> pixels;
    int width, height;
};

BandText band = {false, nullptr, "", "", -1, {}, 0, 0};

void openFont() {
    band.looked = true;
    if (TTF_Init() != 0 || !FcInit()) return;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    if (!pattern) return;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
            band.font = TTF_OpenFont(reinterpret_cast<const char*>(file), fontPixelSize);
            if (band.font) std::snprintf(band.fontFile, sizeof band.fontFile, "%s", reinterpret_cast<const char*>(file));
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
}

// Renders the text into band.pixels unless it is the text rendered last.
bool renderText(const char* text, int length) {
    const size_t n = static_cast<size_t>(length) < maxTextLength ? static_cast<size_t>(length) : maxTextLength;
    if (band.textLength == static_cast<int>(n) && std::memcmp(band.text, text, n) == 0) return band.width > 0;
    std::memcpy(band.text, text, n);
    band.text[n] = '\0';
    band.textLength = static_cast<int>(n);
    band.width = band.height = 0;
    SDL_Surface* shaded = TTF_RenderText_Shaded(band.font, band.text, SDL_Color{0, 0, 0, 255}, SDL_Color{255, 255, 255, 255});
    if (!shaded) return false;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(shaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(shaded);
    if (!converted) return false;
    band.pixels.resize(static_cast<size_t>(converted->w) * converted->h);
    SDL_LockSurface(converted);
    for (int y = 0; y < converted->h; ++y)
        std::memcpy(&band.pixels[static_cast<size_t>(y) * converted->w],
                    static_cast<const uint8_t*>(converted->pixels) + y * converted->pitch,
                    static_cast<size_t>(converted->w) * 4);
    SDL_UnlockSurface(converted);
    band.width = converted->w;
    band.height = converted->h;
    SDL_FreeSurface(converted);
    return band.width > 0;
}

}  // namespace

void bandTextPrint(ClientImage& image, int x, int y, const char* text, int length) {
    if (!text || length <= 0) return;
    if (!band.looked) openFont();
    if (!band.font) {
        clientImagePrintText(image, x, y, text, length);
        return;
    }
    if (!renderText(text, length)) return;
    const ImageHeader header = {40, band.width, -band.height, 1, 32, 0, 0, 0, 0, 0, 0};
    clientImageStretchBlit(image, band.pixels.data(), header, {0, 0, band.width, band.height},
                           {x, y, band.width, band.height});
}

const char* bandTextRenderer() {
    static char description[600];
    if (!band.looked) openFont();
    if (band.font)
        std::snprintf(description, sizeof description, "FreeType (SDL2_ttf), %d pixels, %s", fontPixelSize, band.fontFile);
    else
        std::snprintf(description, sizeof description,
                      "the built-in 6 x 14 bitmap font (fontconfig found no file for \"DejaVu Sans\")");
    return description;
}

void bandTextShutdown() {
    if (band.font) TTF_CloseFont(band.font);
    if (TTF_WasInit()) TTF_Quit();
    band.font = nullptr;
    band.looked = false;
    band.textLength = -1;
    band.width = band.height = 0;
}
