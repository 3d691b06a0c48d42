// `--contact-sheet`: every mode's cell is the picture that mode shows in the
// last frame's pose, at half size, under its label; the sheet does not depend
// on the mode the run ended in.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if __has_include(<png.h>)
#include <png.h>

#include "shell/contact_sheet.h"

namespace {

namespace fs = std::filesystem;

int run(const std::string& arguments) {
    const std::string command = std::string("'") + KALVORIA_BINARY + "' " + arguments;
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;   // 0x00RRGGBB
    uint32_t at(int x, int y) const { return rgb[size_t(y) * width + x]; }
};

Image readPng(const fs::path& path) {
    Image out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    image.format = PNG_FORMAT_BGRA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgb.resize(size_t(out.width) * out.height);
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return Image{};
    for (uint32_t& p : out.rgb) p &= 0xFFFFFF;
    return out;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The frame dump (little-endian words, width x rows) at half size, each
// pixel the brightest of its 2 x 2, channel by channel.
std::vector<uint32_t> halfSize(const std::string& dump, int width, int rows) {
    auto pixel = [&](int x, int y) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(dump.data()) + (size_t(y) * width + x) * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    };
    std::vector<uint32_t> out;
    for (int y = 0; y < rows / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            uint32_t m = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                uint32_t c = 0;
                for (int k = 0; k < 4; ++k) c = std::max(c, (pixel(2 * x + k % 2, 2 * y + k / 2) >> shift) & 255);
                m |= c << shift;
            }
            out.push_back(m);
        }
    return out;
}

}  // namespace

TEST(ContactSheet, EachCellIsItsModesPictureAtHalfSizeUnderItsLabel) {
    const fs::path folder = fs::temp_directory_path() / ("kalvoria-sheet-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string sample = std::string(KALVORIA_SOURCE_DIR) + "/assets/sample.3ds";
    const int width = 640, height = 480, viewHeight = height - 100;
    // Both runs take 14 frames of script and 3 more with the same seed, so
    // they end in the same pose: one in mode 5, one in mode 13.
    const std::string common = "--headless --screen 640x480 --seed 7 --frames 3 ";
    ASSERT_EQ(run(common + "--input 'F3 SPACE*5 wait:8' --dump-frame '" + (folder / "5.raw").string() +
                  "' --contact-sheet '" + (folder / "a.png").string() + "' '" + sample + "'"),
              0);
    ASSERT_EQ(run(common + "--input 'F3 SPACE*13' --dump-frame '" + (folder / "13.raw").string() +
                  "' --contact-sheet '" + (folder / "b.png").string() + "' '" + sample + "'"),
              0);
    EXPECT_EQ(readAll(folder / "a.png"), readAll(folder / "b.png")) << "the sheet depends on the mode the run ended in";

    const Image sheet = readPng(folder / "a.png");
    const int cellWidth = width / 2, pictureRows = viewHeight / 2, cellHeight = contactSheetLabelRows + pictureRows;
    ASSERT_EQ(sheet.width, 4 * (cellWidth + contactSheetGap) + contactSheetGap);
    ASSERT_EQ(sheet.height, 4 * (cellHeight + contactSheetGap) + contactSheetGap);
    auto cellLeft = [&](int mode) { return contactSheetGap + (mode % 4) * (cellWidth + contactSheetGap); };
    auto cellTop = [&](int mode) { return contactSheetGap + (mode / 4) * (cellHeight + contactSheetGap); };
    for (int mode : {5, 13}) {
        const std::vector<uint32_t> want = halfSize(readAll(folder / (std::to_string(mode) + ".raw")), width, viewHeight);
        int differing = 0, lit = 0;
        for (int y = 0; y < pictureRows; ++y)
            for (int x = 0; x < cellWidth; ++x) {
                const uint32_t p = sheet.at(cellLeft(mode) + x, cellTop(mode) + contactSheetLabelRows + y);
                differing += p != want[size_t(y) * cellWidth + x];
                lit += p != 0;
            }
        EXPECT_EQ(differing, 0) << "mode " << mode;
        EXPECT_GT(lit, 1000) << "mode " << mode;
    }
    // Every label: black ink on a white box at the cell's top left; the two
    // cells past mode 13 stay background.
    for (int mode = 0; mode < 16; ++mode) {
        int ink = 0, white = 0, background = 0;
        for (int y = 0; y < contactSheetLabelRows; ++y)
            for (int x = 0; x < 120; ++x) {
                const uint32_t p = sheet.at(cellLeft(mode) + x, cellTop(mode) + y);
                ink += p == 0;
                white += p == 0xFFFFFF;
                background += p == contactSheetBackground;
            }
        if (mode < 14) {
            EXPECT_GT(ink, 20) << "mode " << mode;
            EXPECT_GT(white, 200) << "mode " << mode;
        } else {
            EXPECT_EQ(background, 120 * contactSheetLabelRows) << "cell " << mode;
        }
    }
    EXPECT_NE(run("--contact-sheet x.png '" + sample + "' 2>/dev/null"), 0) << "needs --headless";
    EXPECT_EQ(run(common + "--contact-sheet '" + folder.string() + "' '" + sample + "' 2>/dev/null"), 1)
        << "a sheet that cannot be written";
    fs::remove_all(folder);
}

#else
TEST(ContactSheet, NotBuilt) { GTEST_SKIP() << "needs libpng to read the sheet"; }
#endif
