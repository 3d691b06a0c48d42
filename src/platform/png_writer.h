// PNG files of the program's images: a 32-bit 0xAARRGGBB image as 8-bit RGB
// (the top byte dropped) and an 8-bit image as 8-bit grey. No time stamp or
// other varying chunk is written, so the same pixels give the same bytes.
//
// Encoded with libpng where the build found it; otherwise with a small
// built-in encoder that stores the image data uncompressed (valid PNG, larger
// files). Called by main.cpp for --screenshot and --save-maps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// `stride` is the distance between rows in pixels. False when the size is not
// positive or encoding fails.
bool encodePngRgb(const uint32_t* pixels, int width, int height, size_t stride, std::vector<uint8_t>& png);
bool encodePngGrey(const uint8_t* pixels, int width, int height, size_t stride, std::vector<uint8_t>& png);

// The built-in encoder, whatever the build found (also used by the two above
// without libpng).
bool encodePngStored(const uint8_t* rows, int width, int height, int channels, std::vector<uint8_t>& png);

// Encode and write the file; false on any failure.
bool writePngRgb(const char* path, const uint32_t* pixels, int width, int height, size_t stride);
bool writePngGrey(const char* path, const uint8_t* pixels, int width, int height, size_t stride);
