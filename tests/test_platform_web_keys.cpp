// The browser back-end's keys: KeyboardEvent.code to the virtual-key codes
// that the other back-ends and the input script give for the same key.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/input_script.h"
#include "platform/platform.h"
#include "platform/web/key_codes.h"

TEST(WebKeys, EveryKeyTheProgramUsesMapsToItsVirtualKey) {
    const struct {
        const char* code;
        uint32_t vkey;
    } cases[] = {
        {"Space", VKEY_SPACE},       {"Tab", VKEY_TAB},          {"Escape", VKEY_ESCAPE},
        {"F1", vkeyF(1)},            {"F5", vkeyF(5)},           {"F9", vkeyF(9)},
        {"F10", VKEY_F10},           {"F11", vkeyF(11)},         {"F12", VKEY_F12},
        {"NumpadAdd", VKEY_ADD},     {"NumpadSubtract", VKEY_SUBTRACT},
        {"KeyA", 'A'},               {"KeyZ", 'Z'},              {"Digit0", '0'},
        {"Digit9", '9'},             {"Numpad0", 0x60},          {"Numpad9", 0x69},
        {"Enter", VKEY_RETURN},      {"NumpadEnter", VKEY_RETURN}, {"Backspace", VKEY_BACK},
        {"PageUp", VKEY_PRIOR},      {"PageDown", VKEY_NEXT},    {"Home", VKEY_HOME},
        {"End", VKEY_END},           {"Insert", VKEY_INSERT},    {"Delete", VKEY_DELETE},
        {"ArrowLeft", VKEY_LEFT},    {"ArrowUp", VKEY_UP},       {"ArrowRight", VKEY_RIGHT},
        {"ArrowDown", VKEY_DOWN},    {"AltLeft", VKEY_MENU},     {"ShiftRight", VKEY_SHIFT},
        // The main keyboard's minus is not the numeric pad's, which the script calls MINUS.
        {"Minus", 0xBD},
    };
    for (const auto& c : cases) EXPECT_EQ(virtualKeyFromCode(c.code), c.vkey) << c.code;
}

TEST(WebKeys, UnknownCodesGiveNothing) {
    for (const char* code : {"", "F", "F0", "F13", "F1x", "Key", "KeyAB", "Digit", "Digit10", "NumpadX", "Up", "ADD",
                             "Plus", "MetaLeft", "IntlBackslash", "A"})
        EXPECT_EQ(virtualKeyFromCode(code), 0u) << code;
}

// A user's key and the script's token of the same name reach the window
// procedure as the same message.
TEST(WebKeys, AgreeWithTheScriptNames) {
    const struct {
        const char* code;
        const char* name;
    } pairs[] = {{"Space", "SPACE"}, {"Tab", "TAB"},   {"Escape", "ESCAPE"},   {"F1", "F1"},
                 {"F12", "F12"},     {"KeyQ", "Q"},    {"NumpadAdd", "ADD"},   {"NumpadSubtract", "SUBTRACT"},
                 {"ArrowUp", "UP"},  {"Enter", "RETURN"}, {"Digit3", "3"}};
    for (const auto& p : pairs)
        EXPECT_EQ(virtualKeyFromCode(p.code), virtualKeyFromName(p.name, std::strlen(p.name))) << p.code;
}
