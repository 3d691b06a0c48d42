#include "platform/platform.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#if defined(__i386__) || defined(__x86_64__)
#include <x86intrin.h>
#endif
#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#include <time.h>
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
    currentFilters = count ? filters : classicFilters;
    currentFilterCount = count ? count : 3;
}

uint32_t openFileFilters(const FileFilter** filters) {
    *filters = currentFilters;
    return currentFilterCount;
}

size_t writeFilterPairs(char* text, size_t capacity) {
    size_t at = 0;
    if (capacity == 0) return 0;
    for (uint32_t i = 0; i < currentFilterCount; ++i) {
        const size_t name = std::strlen(currentFilters[i].name), patterns = std::strlen(currentFilters[i].patterns);
        if (at + name + patterns + 3 > capacity) continue;
        std::memcpy(text + at, currentFilters[i].name, name + 1);
        at += name + 1;
        std::memcpy(text + at, currentFilters[i].patterns, patterns + 1);
        at += patterns + 1;
    }
    text[at] = 0;
    return at + 1;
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

namespace {
int lastStdioError = 0;

bool failWith(int error) {
    lastStdioError = error;
    return false;
}
}  // namespace

const char* describeFileErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return "no such file";
        case EISDIR: return "is a directory";
        case EACCES:
        case EPERM: return "permission denied";
        case EFBIG:
        case EOVERFLOW: return "too large (more than 2 GiB)";
        case ENOSPC: return "no space left on the device";
        case EROFS: return "read-only file system";
        case 0: return "cannot be read or written";
        default: return std::strerror(error);
    }
}

const char* stdioLastFileError() { return describeFileErrno(lastStdioError); }

const char* fileErrorText() {
    return currentBackend && currentBackend->lastFileError ? currentBackend->lastFileError()
                                                           : describeFileErrno(0);
}

bool stdioReadWholeFile(const char* path, uint8_t** data, uint32_t* size) {
    errno = 0;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return failWith(errno);
    // The C library opens a directory for reading; its "size" means nothing.
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        return failWith(EISDIR);
    }
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    if (length < 0 || length > 0x7FFFFFFFL || std::fseek(file, 0, SEEK_SET) != 0) {
        const int error = length > 0x7FFFFFFFL ? EFBIG : errno;
        std::fclose(file);
        return failWith(error);
    }
    // realloc of 0 bytes may return null: keep at least one byte.
    void* grown = std::realloc(*data, length > 0 ? static_cast<size_t>(length) : 1);
    if (!grown) {
        std::free(*data);
        *data = nullptr;
        std::fclose(file);
        return failWith(ENOMEM);
    }
    *data = static_cast<uint8_t*>(grown);
    errno = 0;
    size_t read = length > 0 ? std::fread(*data, 1, static_cast<size_t>(length), file) : 0;
    const int error = errno;
    std::fclose(file);
    if (read != static_cast<size_t>(length)) {
        std::free(*data);
        *data = nullptr;
        return failWith(error ? error : EIO);
    }
    *size = static_cast<uint32_t>(length);
    return true;
}

bool stdioWriteWholeFile(const char* path, const void* data, size_t size) {
    errno = 0;
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return failWith(errno);
    bool ok = std::fwrite(data, 1, size, file) == size;
    int error = errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    return ok ? true : failWith(error ? error : EIO);
}

void stdioFreeFileData(uint8_t* data) { std::free(data); }
uint64_t hostCycleCounter() {
#if defined(__i386__) || defined(__x86_64__)
    return __rdtsc();
#else
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

uint32_t usableCoreCount() {
#if defined(_WIN32)
    DWORD_PTR processMask = 0, systemMask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) && processMask) {
        uint32_t n = 0;
        for (; processMask; processMask &= processMask - 1) ++n;
        return n;
    }
#elif defined(__EMSCRIPTEN__)
    return 1;   // the page's build runs on the browser's one thread
#elif defined(CPU_COUNT)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<uint32_t>(CPU_COUNT(&set));
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1u;
}

double processCpuSeconds() {
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;   // 100 ns units
    };
    return seconds(kernel) + seconds(user);
#else
    timespec t{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0.0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
#endif
}
