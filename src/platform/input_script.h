// Scripted input: a text of blank-separated tokens turned into window
// messages, played back at most one per frame.
//
// Tokens (key names are case-insensitive):
//   SPACE TAB ESCAPE|ESC RETURN|ENTER BACKSPACE INSERT DELETE HOME END
//   PAGEUP PAGEDOWN LEFT RIGHT UP DOWN ADD|PLUS SUBTRACT|MINUS F1..F12 A..Z 0..9
//                     one MSG_KEYDOWN with that virtual-key code
//   KEY*N             N presses (N >= 1); also allowed after close and the mouse tokens
//   wait:N            N frames without a message (N >= 0)
//   down:X,Y up:X,Y   left button pressed / released at client position X,Y
//   move:X,Y          mouse moved to client position X,Y
//   close             MSG_CLOSE, as when the user closes the window
// Mouse positions are -32768..32767 and travel in lParam (packMousePosition);
// the mouse messages carry MK_LBUTTON (1) in wParam while the button is down,
// as the Win32 ones do.
//
// The headless back-end delivers the messages itself; the SDL back-end turns
// them into SDL events, so that they take the same path as the user's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct ScriptStep {
    Message message;   // ignored for a wait
    bool isWait;
    uint32_t count;    // presses, or frames to wait
};

struct InputScript {
    std::vector<ScriptStep> steps;
};

// Parses `text` into `script` (replacing its steps). On a bad token returns
// false with a message naming it in `error`.
bool parseInputScript(const char* text, InputScript& script, std::string& error);

// The virtual-key code of a key name, or 0 when the name is not known.
uint32_t virtualKeyFromName(const char* name, size_t length);

// Playback position in a script.
struct ScriptCursor {
    const InputScript* script;
    size_t step;
    uint32_t doneInStep;   // presses delivered or frames waited in `step`
};

enum class ScriptFrame { message, wait, ended };

// One frame of playback: the message due in this frame (`message`), a frame
// of waiting, or the end of the script (the cursor stays at the end).
ScriptFrame advanceScript(ScriptCursor& cursor, Message* message);
