// The object file chosen at start: its bytes stay in memory for the whole run,
// so that returning to object source 0 parses the same bytes again.
#pragma once
#include <cstdint>

#include "shell/load_object.h"

struct ObjectFile {
    uint8_t* data;     // exactly `size` bytes, as read
    uint32_t size;
    bool isAsc;        // false when the first 16-bit word is 0x4D4D (3DS main chunk)
    char extension[16];   // of the file's name, for the importer; "" when none or too long
};

extern ObjectFile objectFile;
// How every object file is read and fitted (--no-simplify clears `simplify`).
extern LoadRules objectLoadRules;

constexpr const char* objectFileErrorText = "Not an 3d object file or read error.";
