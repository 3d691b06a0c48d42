// Bounded access to a file's bytes for the object readers, and a bounded
// byte sink for the exporters.
//
// A ByteCursor reads little-endian values from [data + pos, data + end). A
// read that does not fit returns 0, moves the cursor to its end and sets
// `overrun`, so a reader can never touch a byte beyond its range whatever a
// length or count in the file says; it checks `overrun` (or the remaining
// size) where a short read matters. cursorTake splits off the next n bytes
// (clamped to what is left) as a cursor of their own: a chunk's contents.
//
// A ByteSink appends bytes to a caller's buffer and never writes beyond its
// capacity: what does not fit is dropped and `overflowed` is set.
#pragma once
#include <cstdint>
#include <cstring>

struct ByteCursor {
    const uint8_t* data;
    uint32_t pos;
    uint32_t end;
    bool overrun;
};

inline ByteCursor makeCursor(const uint8_t* data, uint32_t size) { return {data, 0, size, false}; }

inline uint32_t cursorRemaining(const ByteCursor& c) { return c.end - c.pos; }

// Moves n bytes on; false (and at the end, overrun set) when fewer are left.
inline bool cursorSkip(ByteCursor& c, uint32_t n) {
    if (n > cursorRemaining(c)) {
        c.pos = c.end;
        c.overrun = true;
        return false;
    }
    c.pos += n;
    return true;
}

// The next n bytes, or null (and the cursor at its end) when fewer are left.
inline const uint8_t* cursorBytes(ByteCursor& c, uint32_t n) {
    const uint8_t* p = c.data + c.pos;
    return cursorSkip(c, n) ? p : nullptr;
}

inline uint8_t cursorU8(ByteCursor& c) {
    const uint8_t* p = cursorBytes(c, 1);
    return p ? p[0] : 0;
}

inline uint16_t cursorU16(ByteCursor& c) {
    const uint8_t* p = cursorBytes(c, 2);
    return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
}

inline uint32_t cursorU32(ByteCursor& c) {
    const uint8_t* p = cursorBytes(c, 4);
    if (!p) return 0;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline float cursorF32(ByteCursor& c) {
    uint32_t bits = cursorU32(c);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The next n bytes (or all that is left) as their own cursor; `c` moves past them.
inline ByteCursor cursorTake(ByteCursor& c, uint32_t n) {
    uint32_t k = n < cursorRemaining(c) ? n : cursorRemaining(c);
    ByteCursor part{c.data, c.pos, c.pos + k, false};
    c.pos += k;
    return part;
}

struct ByteSink {
    uint8_t* data;
    uint32_t capacity;
    uint32_t length;
    bool overflowed;
};

inline ByteSink makeSink(uint8_t* data, uint32_t capacity) { return {data, capacity, 0, false}; }

inline void sinkWrite(ByteSink& s, const void* bytes, uint32_t n) {
    uint32_t room = s.capacity - s.length;
    if (n > room) {
        n = room;
        s.overflowed = true;
    }
    if (n == 0) return;
    std::memcpy(s.data + s.length, bytes, n);
    s.length += n;
}

inline void sinkByte(ByteSink& s, uint8_t b) { sinkWrite(s, &b, 1); }

inline void sinkU16(ByteSink& s, uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    sinkWrite(s, b, 2);
}

inline void sinkU32(ByteSink& s, uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    sinkWrite(s, b, 4);
}

inline void sinkF32(ByteSink& s, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    sinkU32(s, bits);
}

inline void sinkText(ByteSink& s, const char* text) {
    sinkWrite(s, text, static_cast<uint32_t>(std::strlen(text)));
}
