#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/png_writer.h"

#if __has_include(<png.h>)
#include <png.h>
#define HAVE_PNG_READER 1
#endif

namespace {

std::vector<uint32_t> testPixels(int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u);
    return pixels;
}

#if HAVE_PNG_READER
// Decodes with libpng's simplified reader, which checks every CRC and the zlib stream.
std::vector<uint8_t> decode(const std::vector<uint8_t>& png, uint32_t format, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    image.format = format;
    std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) << image.message;
    return out;
}
#endif

}  // namespace

TEST(PngWriter, RgbDropsTheTopByteAndGreyKeepsEveryByte) {
    // 300 x 100 RGB is 90,100 bytes of rows: more than one stored block.
    const int width = 300, height = 100, stride = 301;
    std::vector<uint32_t> pixels = testPixels(stride, height);
    std::vector<uint8_t> grey(pixels.size());
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(pixels[i] >> 24);

    std::vector<uint8_t> first, second;
    ASSERT_TRUE(encodePngRgb(pixels.data(), width, height, stride, first));
    ASSERT_TRUE(encodePngRgb(pixels.data(), width, height, stride, second));
    EXPECT_EQ(first, second);

    std::vector<uint8_t> packed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[static_cast<size_t>(y) * stride + x];
            packed.insert(packed.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
        }
    std::vector<uint8_t> stored, storedGrey, greyPng;
    ASSERT_TRUE(encodePngStored(packed.data(), width, height, 3, stored));
    ASSERT_TRUE(encodePngGrey(grey.data(), width, height, stride, greyPng));
    std::vector<uint8_t> greyPacked;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) greyPacked.push_back(grey[static_cast<size_t>(y) * stride + x]);
    ASSERT_TRUE(encodePngStored(greyPacked.data(), width, height, 1, storedGrey));

#if HAVE_PNG_READER
    int w = 0, h = 0;
    for (const std::vector<uint8_t>* png : {&first, &stored}) {
        EXPECT_EQ(decode(*png, PNG_FORMAT_RGB, &w, &h), packed);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
    }
    for (const std::vector<uint8_t>* png : {&greyPng, &storedGrey})
        EXPECT_EQ(decode(*png, PNG_FORMAT_GRAY, &w, &h), greyPacked);
#endif
}

TEST(PngWriter, StoredEncoderBytesOfAOnePixelImage) {
    const uint8_t grey = 0x7F;
    std::vector<uint8_t> png;
    ASSERT_TRUE(encodePngStored(&grey, 1, 1, 1, png));
    const std::vector<uint8_t> expected = {
        0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
        0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0, 0x3A, 0x7E, 0x9B, 0x55,
        0, 0, 0, 13, 'I', 'D', 'A', 'T', 0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, 0x00, 0x7F,
        0x00, 0x81, 0x00, 0x80, 0x7C, 0x4B, 0x6C, 0xA3,
        0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82,
    };
    EXPECT_EQ(png, expected);
}

TEST(PngWriter, RefusesEmptyImagesAndUnwritablePaths) {
    std::vector<uint8_t> png;
    const uint32_t pixel = 0;
    EXPECT_FALSE(encodePngRgb(&pixel, 0, 1, 1, png));
    EXPECT_FALSE(encodePngRgb(&pixel, 1, -1, 1, png));
    EXPECT_FALSE(encodePngRgb(&pixel, 2, 1, 1, png));   // stride shorter than a row
    EXPECT_FALSE(writePngRgb("no-such-directory/x.png", &pixel, 1, 1, 1));
    std::string path = testing::TempDir() + "kalvoria_png_writer_test.png";
    ASSERT_TRUE(writePngGrey(path.c_str(), reinterpret_cast<const uint8_t*>(&pixel), 1, 1, 1));
    uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(stdioReadWholeFile(path.c_str(), &data, &size));
    EXPECT_EQ(data[1], 'P');
    std::free(data);
    std::remove(path.c_str());
}
