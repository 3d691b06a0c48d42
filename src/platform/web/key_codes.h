// Browser keys to the shell's virtual-key codes: KeyboardEvent.code, the
// key's place on the keyboard whatever the layout, as a Win32 keyboard driver
// would report that key. Pure, so the native tests check it too.
#pragma once
#include <cstdint>

// The virtual-key code of a KeyboardEvent.code ("KeyA", "Digit7", "F5",
// "Space", "NumpadAdd", ...), or 0 for a key the program does not know.
uint32_t virtualKeyFromCode(const char* code);
