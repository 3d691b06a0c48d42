/*
 * Turns a browser key's code string into a virtual-key number by exact, case-sensitive match:
 * fixed names come from a table, and the patterned ones are then recognised by length and prefix.
 */
#include "platform/web/key_codes.h"

#include <cstring>

#include "platform/input_script.h"

namespace {

struct CodeKey {
    const char* code;
    uint32_t vkey;
};

// Besides these: KeyA..KeyZ, Digit0..Digit9, Numpad0..Numpad9 and F1..F12.
constexpr CodeKey codeKeys[] = {
    {"Space", VKEY_SPACE},          {"Tab", VKEY_TAB},              {"Escape", VKEY_ESCAPE},
    {"Enter", VKEY_RETURN},         {"Backspace", VKEY_BACK},       {"Insert", VKEY_INSERT},
    {"Delete", VKEY_DELETE},        {"Home", VKEY_HOME},            {"End", VKEY_END},
    {"PageUp", VKEY_PRIOR},         {"PageDown", VKEY_NEXT},
    {"ArrowLeft", VKEY_LEFT},       {"ArrowRight", VKEY_RIGHT},     {"ArrowUp", VKEY_UP},
    {"ArrowDown", VKEY_DOWN},       {"NumpadAdd", VKEY_ADD},        {"NumpadSubtract", VKEY_SUBTRACT},
    {"NumpadEnter", VKEY_RETURN},   {"NumpadMultiply", 0x6A},       {"NumpadDivide", 0x6F},
    {"NumpadDecimal", 0x6E},        {"ShiftLeft", VKEY_SHIFT},      {"ShiftRight", VKEY_SHIFT},
    {"ControlLeft", VKEY_CONTROL},  {"ControlRight", VKEY_CONTROL}, {"AltLeft", VKEY_MENU},
    {"AltRight", VKEY_MENU},        {"Equal", 0xBB},                {"Comma", 0xBC},
    {"Minus", 0xBD},                {"Period", 0xBE},
};

}  // namespace

// The code must be a terminated string, not null, since it goes straight to strcmp and strlen.
uint32_t virtualKeyFromCode(const char* code) {
    for (const CodeKey& key : codeKeys)
        if (std::strcmp(key.code, code) == 0) return key.vkey;
    const size_t n = std::strlen(code);
    // Exactly one character may follow the prefix: "KeyQ" passes on just "Q".
    if (n == 4 && std::strncmp(code, "Key", 3) == 0) return virtualKeyFromName(code + 3, 1);
    if (n == 6 && std::strncmp(code, "Digit", 5) == 0) return virtualKeyFromName(code + 5, 1);
    // "Numpad7" gives 0x60 + 7 = 0x67, a different code from the one "Digit7" asks for.
    if (n == 7 && std::strncmp(code, "Numpad", 6) == 0 && code[6] >= '0' && code[6] <= '9')
        return 0x60 + uint32_t(code[6] - '0');
    // Here the F stays part of the name passed on, as in "F5" or "F12".
    if ((n == 2 || n == 3) && code[0] == 'F') return virtualKeyFromName(code, n);
    // On 0, onKeyDown queues nothing and leaves the key to the browser.
    return 0;
}
