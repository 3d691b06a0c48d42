#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "platform/client_image.h"

namespace {

ImageHeader topDownHeader(int width, int rows) { return {40, width, -rows, 1, 32, 0, 0, 0, 0, 0, 0}; }

// A client image that is released when the test ends.
struct Client {
    ClientImage image{};
    Client(int width, int height) { EXPECT_TRUE(clientImageCreate(image, width, height)); }
    ~Client() { clientImageRelease(image); }
    uint32_t at(int x, int y) const { return image.pixels[y * image.width + x]; }
};

// Pixel (x, y) of a test source: distinct per position, with a top byte that must not show.
uint32_t sourcePixel(int x, int y) { return 0xAB000000u | static_cast<uint32_t>(y << 12 | x); }

std::vector<uint32_t> sourceImage(int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = sourcePixel(x, y);
    return pixels;
}

uint32_t shown(int x, int y) { return sourcePixel(x, y) & 0xFFFFFF; }

}  // namespace

TEST(Compositor, NewImageIsBackgroundGrey) {
    Client client(3, 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(client.image.pixels[i], 0xC8C8C8u);
    ClientImage none{};
    EXPECT_FALSE(clientImageCreate(none, 0, 5));
    EXPECT_EQ(none.pixels, nullptr);
}

TEST(Compositor, EqualSizesCopyOneToOneAndDropTheTopByte) {
    Client client(8, 8);
    std::vector<uint32_t> source = sourceImage(5, 4);
    clientImageStretchBlit(client.image, source.data(), topDownHeader(5, 4), {1, 1, 3, 2}, {2, 3, 3, 2});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 2 && x < 5 && y >= 3 && y < 5;
            EXPECT_EQ(client.at(x, y), inside ? shown(x - 1, y - 2) : windowBackgroundColour) << x << "," << y;
        }
}

TEST(Compositor, PictureCopyStretchesRowsAndCutsTheBottom) {
    // 1366 x 768 screen: viewHeight 668, client 698 rows; the frame buffer
    // has 768 rows, its header declares 698. A narrow width keeps it quick.
    const int width = 3, viewHeight = 668, clientHeight = viewHeight + 30;
    std::vector<uint32_t> frame = sourceImage(width, viewHeight + 100);
    Client client(width, clientHeight);
    clientImageStretchBlit(client.image, frame.data(), topDownHeader(width, viewHeight + 30),
                           {0, 0, width, viewHeight}, {0, 30, width, viewHeight + 30});
    for (int y = 0; y < 30; ++y) EXPECT_EQ(client.at(1, y), windowBackgroundColour);
    struct Sample {
        int clientRow, sourceRow;
    };
    for (Sample s : {Sample{30, 0}, {31, 1}, {41, 11}, {42, 11}, {43, 12}, {64, 33}, {65, 33}, {697, 638}})
        for (int x = 0; x < width; ++x) EXPECT_EQ(client.at(x, s.clientRow), shown(x, s.sourceRow)) << s.clientRow;
    // 668 visible rows show source rows 0..638, each once or twice, in order.
    std::set<uint32_t> distinct;
    for (int y = 30; y < clientHeight; ++y) {
        if (y > 30) {
            uint32_t step = (client.at(0, y) >> 12) - (client.at(0, y - 1) >> 12);
            EXPECT_TRUE(step == 0 || step == 1) << y;
        }
        distinct.insert(client.at(0, y));
    }
    EXPECT_EQ(distinct.size(), 639u);
}

TEST(Compositor, ProceduralPictureIsSqueezedIntoTheColumnsBesideThePanel) {
    const int width = 1366, rows = 2;
    std::vector<uint32_t> frame = sourceImage(width, rows);
    Client client(width, 32);
    clientImageStretchBlit(client.image, frame.data(), topDownHeader(width, rows), {0, 0, width, rows},
                           {0, 30, width - 400, rows});
    struct Sample {
        int clientColumn, sourceColumn;
    };
    for (Sample s : {Sample{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 6}, {963, 1362}, {964, 1363}, {965, 1365}})
        EXPECT_EQ(client.at(s.clientColumn, 30), shown(s.sourceColumn, 0)) << s.clientColumn;
    std::set<uint32_t> distinct;
    for (int x = 0; x < width - 400; ++x) distinct.insert(client.at(x, 31));
    EXPECT_EQ(distinct.size(), 966u);   // a squeeze never repeats a column
    for (int x = width - 400; x < width; ++x) EXPECT_EQ(client.at(x, 30), windowBackgroundColour) << x;
}

TEST(Compositor, HeaderBlankStretchesOneBlackPixelOverTheBand) {
    // The one pixel is described by the frame buffer's header: only it may be read.
    const int width = 40, viewHeight = 20;
    const uint32_t blackPixel = 0;
    Client client(width, viewHeight + 30);
    clientImageStretchBlit(client.image, &blackPixel, topDownHeader(width, viewHeight + 30), {0, 0, 1, 1},
                           {0, 0, width, 30});
    for (int y = 0; y < viewHeight + 30; ++y)
        for (int x = 0; x < width; ++x) EXPECT_EQ(client.at(x, y), y < 30 ? 0u : windowBackgroundColour);
}

TEST(Compositor, ClipsToTheClientAreaAndNeverReadsOutsideTheImage) {
    std::vector<uint32_t> source = sourceImage(4, 4);   // exact size: ASan sees any over-read
    const ImageHeader header = topDownHeader(4, 4);
    struct Case {
        ClientRect from, to;
    };
    const Case cases[] = {
        {{0, 0, 4, 4}, {-2, -3, 4, 4}},      // off the top-left
        {{0, 0, 4, 4}, {4, 5, 4, 4}},        // off the bottom-right
        {{-2, -1, 4, 4}, {0, 0, 4, 4}},      // source partly left of and above the image
        {{2, 2, 4, 4}, {0, 0, 4, 4}},        // and partly beyond it
        {{-2, -2, 8, 8}, {-1, -1, 16, 16}},  // scaled, clipped on every side
        {{0, 0, 4, 4}, {-1000000, 0, 2000000000, 3}},
        {{-2147483647, 0, 2147483647, 4}, {0, 0, 6, 4}},
    };
    for (const Case& c : cases) {
        Client client(6, 7);
        clientImageStretchBlit(client.image, source.data(), header, c.from, c.to);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 6; ++x) {
                // Expected from the pixel-centre rule on the unclipped rectangles.
                int64_t i = x - c.to.x, j = y - c.to.y;
                uint32_t expected = windowBackgroundColour;
                if (i >= 0 && i < c.to.width && j >= 0 && j < c.to.height) {
                    int64_t sx = c.from.x + (2 * i + 1) * c.from.width / (2 * int64_t(c.to.width));
                    int64_t sy = c.from.y + (2 * j + 1) * c.from.height / (2 * int64_t(c.to.height));
                    if (sx >= 0 && sx < 4 && sy >= 0 && sy < 4) expected = shown(int(sx), int(sy));
                }
                EXPECT_EQ(client.at(x, y), expected) << x << "," << y;
            }
    }
    // The scaled case, spelled out: each source pixel covers 2 x 2 destination
    // pixels, and the destination starts one pixel left of and above the client area.
    Client client(6, 7);
    clientImageStretchBlit(client.image, source.data(), header, {-2, -2, 8, 8}, {-1, -1, 16, 16});
    EXPECT_EQ(client.at(0, 0), windowBackgroundColour);   // centre over source (-2, -2)
    EXPECT_EQ(client.at(2, 2), windowBackgroundColour);   // (-1, -1)
    EXPECT_EQ(client.at(3, 3), shown(0, 0));
    EXPECT_EQ(client.at(4, 4), shown(0, 0));
    EXPECT_EQ(client.at(5, 6), shown(1, 1));
}

TEST(Compositor, EmptyRectanglesAndOtherImageKindsDrawNothing) {
    std::vector<uint32_t> source = sourceImage(4, 4);
    const ImageHeader good = topDownHeader(4, 4);
    ImageHeader bottomUp = good, paletted = good, compressed = good;
    bottomUp.height = 4;
    paletted.bitCount = 8;
    compressed.compression = 3;
    struct Case {
        ImageHeader header;
        ClientRect from, to;
    };
    const Case cases[] = {
        {good, {0, 0, 4, 4}, {0, 0, 0, 4}},  {good, {0, 0, 4, 4}, {0, 0, 4, -1}},
        {good, {0, 0, 0, 4}, {0, 0, 4, 4}},  {good, {0, 0, 4, -4}, {0, 0, 4, 4}},
        {bottomUp, {0, 0, 4, 4}, {0, 0, 4, 4}}, {paletted, {0, 0, 4, 4}, {0, 0, 4, 4}},
        {compressed, {0, 0, 4, 4}, {0, 0, 4, 4}},
    };
    for (const Case& c : cases) {
        Client client(4, 4);
        clientImageStretchBlit(client.image, source.data(), c.header, c.from, c.to);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(client.image.pixels[i], windowBackgroundColour);
    }
}

TEST(Compositor, BuiltInFontPrintsBlackGlyphsOnWhiteCells) {
    Client client(40, 30);
    clientImagePrintText(client.image, 10, 10, "I \x01", 3);
    // Cells cover columns 10..27, rows 10..23. 'I' is a bar of three columns
    // on glyph rows 0 and 6 (client rows 12 and 18) and a stem between.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            uint32_t expected = windowBackgroundColour;
            if (x >= 10 && x < 28 && y >= 10 && y < 24) {
                bool bar = (y == 12 || y == 18) && x >= 11 && x <= 13;
                bool stem = y > 12 && y < 18 && x == 12;
                expected = (bar || stem) ? 0x000000u : 0xFFFFFFu;
                if (x >= 22) continue;   // the third cell is checked below
            }
            EXPECT_EQ(client.at(x, y), expected) << x << "," << y;
        }
    // A byte outside 32..126 prints as '?': its dot sits on glyph row 6, column 2.
    EXPECT_EQ(client.at(24, 18), 0x000000u);
    EXPECT_EQ(client.at(24, 17), 0xFFFFFFu);
}

TEST(Compositor, TextIsClippedAtEveryEdge) {
    Client client(10, 10);
    clientImagePrintText(client.image, -4, -5, "WWWW", 4);   // no write outside: ASan would see it
    EXPECT_EQ(client.at(0, 0), 0x000000u);                   // 'W' column 4, glyph row 3
    EXPECT_EQ(client.at(9, 8), 0xFFFFFFu);                   // third cell, blank row 13
    EXPECT_EQ(client.at(9, 9), windowBackgroundColour);
    clientImagePrintText(client.image, 2147483000, 2147483000, "x", 1);
    clientImagePrintText(client.image, 0, 0, "x", -1);
    EXPECT_EQ(client.at(9, 9), windowBackgroundColour);
}
