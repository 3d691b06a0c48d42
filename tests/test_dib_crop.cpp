#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/dib_crop.h"

namespace {

ImageHeader imageHeader(int32_t width, int32_t height) {
    return ImageHeader{40, width, height, 1, 32, 0, 0, 0, 0, 0, 0};
}

// Reads row r, column c of the source rectangle the way GDI reads the cropped
// image: a top-down image stores row r at r, a bottom-up one at height-1-r.
int64_t storedIndex(const DibCrop& crop, int r, int c) {
    const int rows = crop.height < 0 ? -crop.height : crop.height;
    const int stored = crop.height < 0 ? r : rows - 1 - r;
    return crop.firstPixel + static_cast<int64_t>(stored) * crop.width + crop.sourceX + c;
}

}  // namespace

// Every pixel GDI reads through the crop is the pixel of the rectangle measured
// from the top-left of the image, and no read reaches past the last row used.
TEST(DibCrop, ReadsTheRectangleFromTheTopLeft) {
    struct Case {
        int32_t width, storedRows, declaredHeight;
        ClientRect from;
    };
    const Case cases[] = {
        {16, 12, -12, {0, 0, 16, 12}},   // the whole top-down image
        {16, 12, -15, {0, 0, 16, 12}},   // header declares more rows than exist
        {16, 12, -12, {3, 5, 7, 4}},     // an inner rectangle
        {16, 12, -12, {15, 11, 1, 1}},   // the last pixel
        {16, 12, 12, {3, 5, 7, 4}},      // bottom-up image
        {16, 12, 12, {0, 0, 16, 1}},     // its top row, stored last
        {16, 12, -12, {2, 7, 5, 1}},     // one row: declared only as wide as it reaches
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.declaredHeight << " from " << c.from.x << ","
                                        << c.from.y << " " << c.from.width << "x" << c.from.height);
        const bool topDown = c.declaredHeight < 0;
        const int declaredRows = topDown ? -c.declaredHeight : c.declaredHeight;
        // Pixel value = its position counted from the top-left, whatever the storage order.
        std::vector<int64_t> image(static_cast<size_t>(c.width) * c.storedRows);
        for (int y = 0; y < c.storedRows; ++y)
            for (int x = 0; x < c.width; ++x) {
                const int stored = topDown ? y : declaredRows - 1 - y;
                if (stored < c.storedRows) image[static_cast<size_t>(stored) * c.width + x] = y * 1000 + x;
            }
        const DibCrop crop = cropForStretch(imageHeader(c.width, c.declaredHeight), c.from);
        ASSERT_TRUE(crop.drawable);
        EXPECT_EQ(crop.height, topDown ? -c.from.height : c.from.height);
        EXPECT_EQ(crop.width, c.from.height == 1 ? c.from.x + c.from.width : c.width);
        const int64_t lastRead = crop.firstPixel + static_cast<int64_t>(c.from.height - 1) * crop.width +
                                 crop.width - 1;
        EXPECT_LT(lastRead, static_cast<int64_t>(image.size()));
        for (int r = 0; r < c.from.height; ++r)
            for (int col = 0; col < c.from.width; ++col)
                ASSERT_EQ(image[static_cast<size_t>(storedIndex(crop, r, col))],
                          (c.from.y + r) * 1000 + c.from.x + col);
    }
}

// The two copies the shell makes from images smaller than their headers.
TEST(DibCrop, ReadsNoMoreThanTheShellsImagesHold) {
    // The panel: 400 x 400 pixels behind a header of 430 rows.
    const DibCrop panel = cropForStretch(imageHeader(400, -430), {0, 0, 400, 400});
    EXPECT_EQ(panel.firstPixel, 0);
    EXPECT_EQ(panel.height, -400);
    // The single black pixel behind the frame buffer's header.
    const DibCrop pixel = cropForStretch(imageHeader(1366, -698), {0, 0, 1, 1});
    EXPECT_EQ(pixel.firstPixel, 0);
    EXPECT_EQ(pixel.width, 1);
    EXPECT_EQ(pixel.height, -1);
}

TEST(DibCrop, RefusesWhatItCannotDraw) {
    const ClientRect refused[] = {
        {0, 0, 0, 4}, {0, 0, 4, 0}, {-1, 0, 4, 4}, {0, -1, 4, 4}, {13, 0, 4, 4}, {0, 9, 4, 4},
        {0x7FFFFFF0, 0, 0x20, 1},  // reach that overflows 32 bits
    };
    for (const ClientRect& from : refused) EXPECT_FALSE(cropForStretch(imageHeader(16, -12), from).drawable);
    ImageHeader palette = imageHeader(16, -12);
    palette.bitCount = 8;
    EXPECT_FALSE(cropForStretch(palette, {0, 0, 4, 4}).drawable);
}
