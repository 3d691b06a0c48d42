#include "platform/png_writer.h"

#include "platform/platform.h"

#if KALVORIA_HAVE_PNG
#include <png.h>
#endif

namespace {

void putBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t crc32(const uint8_t* data, size_t length, uint32_t crc = 0) {
    static uint32_t table[256];
    if (table[1] == 0)
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void putChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    putBigEndian32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian32(out, crc32(out.data() + start, out.size() - start));
}

constexpr uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Rows packed tightly, `channels` bytes a pixel.
bool packRgb(const uint32_t* pixels, int width, int height, size_t stride, std::vector<uint8_t>& rows) {
    if (!pixels || width <= 0 || height <= 0 || stride < static_cast<size_t>(width)) return false;
    rows.resize(static_cast<size_t>(width) * height * 3);
    uint8_t* out = rows.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[y * stride + x];
            *out++ = static_cast<uint8_t>(p >> 16);
            *out++ = static_cast<uint8_t>(p >> 8);
            *out++ = static_cast<uint8_t>(p);
        }
    return true;
}

bool packGrey(const uint8_t* pixels, int width, int height, size_t stride, std::vector<uint8_t>& rows) {
    if (!pixels || width <= 0 || height <= 0 || stride < static_cast<size_t>(width)) return false;
    rows.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rows[static_cast<size_t>(y) * width + x] = pixels[y * stride + x];
    return true;
}

#if KALVORIA_HAVE_PNG
void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

bool encodeWithLibpng(const uint8_t* rows, int width, int height, int channels, std::vector<uint8_t>& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    out.clear();
    png_set_write_fn(png, &out, appendToVector, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t rowBytes = static_cast<size_t>(width) * channels;
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rows + y * rowBytes));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
#endif

bool encodeRows(const std::vector<uint8_t>& rows, int width, int height, int channels, std::vector<uint8_t>& png) {
#if KALVORIA_HAVE_PNG
    return encodeWithLibpng(rows.data(), width, height, channels, png);
#else
    return encodePngStored(rows.data(), width, height, channels, png);
#endif
}

bool writeFile(const char* path, const std::vector<uint8_t>& png) {
    return stdioWriteWholeFile(path, png.data(), png.size());
}

}  // namespace

bool encodePngStored(const uint8_t* rows, int width, int height, int channels, std::vector<uint8_t>& png) {
    if (!rows || width <= 0 || height <= 0 || (channels != 1 && channels != 3)) return false;
    const size_t rowBytes = static_cast<size_t>(width) * channels;
    const size_t rawBytes = (rowBytes + 1) * height;   // each row after its filter byte (0: none)
    const size_t blockCount = rawBytes / 65535 + 1;
    if (rawBytes + blockCount * 5 + 6 > 0x7FFFFFFF) return false;   // one IDAT chunk holds it all

    std::vector<uint8_t> idat;
    idat.reserve(rawBytes + blockCount * 5 + 6);
    idat.push_back(0x78);   // zlib: deflate, 32 KiB window, no preset dictionary, fastest
    idat.push_back(0x01);
    uint32_t adlerA = 1, adlerB = 0;
    size_t rawDone = 0, blockLeft = 0;
    auto putRaw = [&](uint8_t byte) {
        if (blockLeft == 0) {   // deflate stored block: final flag, length, its complement
            blockLeft = rawBytes - rawDone < 65535 ? rawBytes - rawDone : 65535;
            const bool final = rawDone + blockLeft == rawBytes;
            const auto length = static_cast<uint16_t>(blockLeft);
            idat.push_back(final ? 1 : 0);
            idat.push_back(static_cast<uint8_t>(length));
            idat.push_back(static_cast<uint8_t>(length >> 8));
            idat.push_back(static_cast<uint8_t>(~length));
            idat.push_back(static_cast<uint8_t>(~length >> 8));
        }
        idat.push_back(byte);
        adlerA = (adlerA + byte) % 65521;
        adlerB = (adlerB + adlerA) % 65521;
        --blockLeft;
        ++rawDone;
    };
    for (int y = 0; y < height; ++y) {
        putRaw(0);
        for (size_t i = 0; i < rowBytes; ++i) putRaw(rows[y * rowBytes + i]);
    }
    putBigEndian32(idat, (adlerB << 16) | adlerA);

    std::vector<uint8_t> header;
    putBigEndian32(header, static_cast<uint32_t>(width));
    putBigEndian32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, static_cast<uint8_t>(channels == 3 ? 2 : 0), 0, 0, 0});

    png.assign(pngSignature, pngSignature + 8);
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", idat);
    putChunk(png, "IEND", {});
    return true;
}

bool encodePngRgb(const uint32_t* pixels, int width, int height, size_t stride, std::vector<uint8_t>& png) {
    std::vector<uint8_t> rows;
    return packRgb(pixels, width, height, stride, rows) && encodeRows(rows, width, height, 3, png);
}

bool encodePngGrey(const uint8_t* pixels, int width, int height, size_t stride, std::vector<uint8_t>& png) {
    std::vector<uint8_t> rows;
    return packGrey(pixels, width, height, stride, rows) && encodeRows(rows, width, height, 1, png);
}

bool writePngRgb(const char* path, const uint32_t* pixels, int width, int height, size_t stride) {
    std::vector<uint8_t> png;
    return encodePngRgb(pixels, width, height, stride, png) && writeFile(path, png);
}

bool writePngGrey(const char* path, const uint8_t* pixels, int width, int height, size_t stride) {
    std::vector<uint8_t> png;
    return encodePngGrey(pixels, width, height, stride, png) && writeFile(path, png);
}
