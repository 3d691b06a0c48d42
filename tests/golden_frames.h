// What a golden-hash test shows when a frame no longer hashes as recorded.
//
// Every frame that matches its golden hash is kept, once, in the build's
// golden-frames/ folder under the name of its hash (frame rows, then depth
// rows, as 8-bit BGRA: every bit of both buffers). When a frame misses its
// hash, reportGoldenMismatch writes into golden-mismatch/ the actual frame,
// the kept frame of the expected hash (when a run before the change kept it)
// and a difference image, and returns a message with their paths. The
// difference image is the expected picture darkened, with every pixel whose
// colour differs in red and every pixel whose depth alone differs in yellow.
//
// Needs libpng to read the kept frames back; without it the message says so.
#pragma once
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#if KALVORIA_TEST_PNG
#include <png.h>
#endif

#include "raster/screen.h"

namespace golden {

inline std::filesystem::path keptDir() { return std::filesystem::path(KALVORIA_TEST_BINARY_DIR) / "golden-frames"; }
inline std::filesystem::path mismatchDir() { return std::filesystem::path(KALVORIA_TEST_BINARY_DIR) / "golden-mismatch"; }

inline std::string hashName(uint64_t hash) {
    char name[32];
    std::snprintf(name, sizeof name, "%016" PRIx64 ".png", hash);
    return name;
}

// The shown rows of FrameBuffer, then those of DepthBuffer.
inline std::vector<uint32_t> shownWords() {
    const size_t n = size_t(screen.screenWidth) * screen.viewHeight;
    std::vector<uint32_t> words(FrameBuffer, FrameBuffer + n);
    const uint32_t* depth = reinterpret_cast<const uint32_t*>(DepthBuffer);
    words.insert(words.end(), depth, depth + n);
    return words;
}

#if KALVORIA_TEST_PNG
// 0xAARRGGBB words are B, G, R, A in memory on every target we build for.
inline bool writeWords(const std::filesystem::path& path, const uint32_t* words, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, path.string().c_str(), 0, words, width * 4, nullptr) != 0;
}

inline bool readWords(const std::filesystem::path& path, std::vector<uint32_t>& words, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.string().c_str())) return false;
    image.format = PNG_FORMAT_BGRA;
    if (image.width != png_uint_32(width) || image.height != png_uint_32(height)) {
        png_image_free(&image);
        return false;
    }
    words.assign(size_t(width) * height, 0);
    return png_image_finish_read(&image, nullptr, words.data(), width * 4, nullptr) != 0;
}
#endif

// Called for a frame that matched `hash`: keeps it, if it is not kept yet.
inline void keepMatchingFrame(uint64_t hash) {
#if KALVORIA_TEST_PNG
    const std::filesystem::path path = keptDir() / hashName(hash);
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored)) return;
    std::filesystem::create_directories(keptDir(), ignored);
    const std::vector<uint32_t> words = shownWords();
    writeWords(path, words.data(), screen.screenWidth, 2 * screen.viewHeight);
#else
    (void)hash;
#endif
}

// Called for a frame that hashed to something other than `expected`; `label`
// names the case in the file names. Returns what to print.
inline std::string reportGoldenMismatch(const std::string& label, uint64_t expected) {
#if KALVORIA_TEST_PNG
    const int w = screen.screenWidth, h = screen.viewHeight;
    const size_t n = size_t(w) * h;
    const std::vector<uint32_t> actual = shownWords();
    std::error_code ignored;
    std::filesystem::create_directories(mismatchDir(), ignored);
    const std::filesystem::path base = mismatchDir() / label;
    const std::filesystem::path actualPath = base.string() + "-actual.png";
    std::vector<uint32_t> opaque(actual.begin(), actual.begin() + n);
    for (uint32_t& p : opaque) p |= 0xFF000000u;
    std::string message;
    if (writeWords(actualPath, opaque.data(), w, h)) message += "\n  actual frame:   " + actualPath.string();
    std::vector<uint32_t> kept;
    if (!readWords(keptDir() / hashName(expected), kept, w, 2 * h)) {
        return message + "\n  no kept frame hashes to the expected value (" + (keptDir() / hashName(expected)).string() +
               "): run the suite once on the code before the change to keep them";
    }
    std::vector<uint32_t> expectedPicture(kept.begin(), kept.begin() + n), diff(n);
    size_t colourDiffers = 0, depthDiffers = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t e = kept[i];
        expectedPicture[i] = e | 0xFF000000u;
        if (e != actual[i]) {
            diff[i] = 0xFFFF0000u;
            ++colourDiffers;
        } else if (kept[n + i] != actual[n + i]) {
            diff[i] = 0xFFFFFF00u;
            ++depthDiffers;
        } else {
            diff[i] = 0xFF000000u | ((e >> 2) & 0x003F3F3Fu);
        }
    }
    const std::filesystem::path expectedPath = base.string() + "-expected.png", diffPath = base.string() + "-diff.png";
    if (writeWords(expectedPath, expectedPicture.data(), w, h)) message += "\n  expected frame: " + expectedPath.string();
    if (writeWords(diffPath, diff.data(), w, h))
        message += "\n  difference:     " + diffPath.string() + " (" + std::to_string(colourDiffers) +
                   " pixels differ in colour, red; " + std::to_string(depthDiffers) + " in depth alone, yellow)";
    return message;
#else
    (void)label;
    (void)expected;
    return "\n  (built without libpng: no frame images)";
#endif
}

}  // namespace golden
