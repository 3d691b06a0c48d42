#include "platform/platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__i386__) || defined(__x86_64__)
#include <x86intrin.h>
#endif

static const PlatformBackend* currentBackend = nullptr;

void platformUse(const PlatformBackend* backend) { currentBackend = backend; }

const PlatformBackend& platform() { return *currentBackend; }

namespace {
const FileFilter classicFilters[] = {
    {"3ds objects (*.3ds)", "*.3ds"}, {"asc objects (*.asc)", "*.asc"}, {"All files (*.*)", "*.*"}};
const FileFilter* currentFilters = classicFilters;
uint32_t currentFilterCount = 3;

char lowered(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
}  // namespace

void setOpenFileFilters(const FileFilter* filters, uint32_t count) {
    currentFilters = filters;
    currentFilterCount = count;
}

uint32_t openFileFilters(const FileFilter** filters) {
    *filters = currentFilters;
    return currentFilterCount;
}

bool fileFilterMatches(const char* patterns, const char* name) {
    const size_t n = std::strlen(name);
    for (const char* p = patterns; *p;) {
        const char* end = std::strchr(p, ';');
        const size_t length = end ? size_t(end - p) : std::strlen(p);
        // "*" and "*.*" take every name; "*.ext" takes the names ending in ".ext".
        if ((length == 1 && p[0] == '*') || (length == 3 && std::strncmp(p, "*.*", 3) == 0)) return true;
        if (length > 1 && p[0] == '*' && n >= length - 1) {
            bool same = true;
            for (size_t i = 1; i < length && same; ++i) same = lowered(p[i]) == lowered(name[n - (length - 1) + i - 1]);
            if (same) return true;
        }
        p = end ? end + 1 : p + length;
    }
    return false;
}

bool stdioReadWholeFile(const char* path, uint8_t** data, uint32_t* size) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    if (length < 0 || length > 0x7FFFFFFFL || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return false;
    }
    // realloc of 0 bytes may return null: keep at least one byte.
    void* grown = std::realloc(*data, length > 0 ? static_cast<size_t>(length) : 1);
    if (!grown) {
        std::free(*data);
        *data = nullptr;
        std::fclose(file);
        return false;
    }
    *data = static_cast<uint8_t*>(grown);
    size_t read = length > 0 ? std::fread(*data, 1, static_cast<size_t>(length), file) : 0;
    std::fclose(file);
    if (read != static_cast<size_t>(length)) {
        std::free(*data);
        *data = nullptr;
        return false;
    }
    *size = static_cast<uint32_t>(length);
    return true;
}

bool stdioWriteWholeFile(const char* path, const void* data, size_t size) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool ok = std::fwrite(data, 1, size, file) == size;
    ok = (std::fclose(file) == 0) && ok;
    return ok;
}

void stdioFreeFileData(uint8_t* data) { std::free(data); }
uint64_t hostCycleCounter() {
#if defined(__i386__) || defined(__x86_64__)
    return __rdtsc();
#else
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}
