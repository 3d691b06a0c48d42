#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input_script.h"

namespace {

struct Expected {
    uint32_t type;   // 0 for a wait
    uint32_t wParam, lParam, count;
};

std::vector<Expected> parse(const char* text) {
    InputScript script;
    std::string error;
    EXPECT_TRUE(parseInputScript(text, script, error)) << text << ": " << error;
    std::vector<Expected> out;
    for (const ScriptStep& s : script.steps)
        out.push_back(s.isWait ? Expected{0, 0, 0, s.count}
                               : Expected{s.message.type, s.message.wParam, s.message.lParam, s.count});
    return out;
}

bool operator==(const Expected& a, const Expected& b) {
    return a.type == b.type && a.wParam == b.wParam && a.lParam == b.lParam && a.count == b.count;
}

void PrintTo(const Expected& e, std::ostream* os) {
    *os << "{" << e.type << ", " << e.wParam << ", " << e.lParam << ", " << e.count << "}";
}

Expected key(uint32_t code, uint32_t count = 1) { return {MSG_KEYDOWN, code, 0, count}; }

}  // namespace

TEST(InputScript, GoodTokens) {
    struct Case {
        const char* text;
        std::vector<Expected> steps;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {" \t\n ", {}},
        {"SPACE TAB ESCAPE ESC", {key(VKEY_SPACE), key(VKEY_TAB), key(VKEY_ESCAPE), key(VKEY_ESCAPE)}},
        {"RETURN ENTER", {key(VKEY_RETURN), key(VKEY_RETURN)}},
        {"F1 F9 F10 F12", {key(0x70), key(0x78), key(0x79), key(0x7B)}},
        {"ADD SUBTRACT plus Minus", {key(VKEY_ADD), key(VKEY_SUBTRACT), key(VKEY_ADD), key(VKEY_SUBTRACT)}},
        {"LEFT RIGHT UP DOWN", {key(VKEY_LEFT), key(VKEY_RIGHT), key(VKEY_UP), key(VKEY_DOWN)}},
        {"a Z 0 9", {key('A'), key('Z'), key('0'), key('9')}},
        {"space\tf2\nesc", {key(VKEY_SPACE), key(0x71), key(VKEY_ESCAPE)}},
        {"SPACE*14 F2*1", {key(VKEY_SPACE, 14), key(0x71, 1)}},
        {"wait:0 wait:5 WAIT:4294967295", {{0, 0, 0, 0}, {0, 0, 0, 5}, {0, 0, 0, 4294967295u}}},
        {"close", {{MSG_CLOSE, 0, 0, 1}}},
        {"move:3,4 down:966,298 move:1365,697*3 up:-1,-32768 move:32767,0",
         {{MSG_MOUSEMOVE, 0, 0x00040003, 1},
          {MSG_LBUTTONDOWN, MOUSE_LBUTTON, 0x012A03C6, 1},
          {MSG_MOUSEMOVE, MOUSE_LBUTTON, 0x02B90555, 3},
          {MSG_LBUTTONUP, 0, 0x8000FFFF, 1},
          {MSG_MOUSEMOVE, 0, 0x00007FFF, 1}}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.steps) << c.text;
}

TEST(InputScript, BadTokensAreNamed) {
    const char* bad[] = {"SPAC",     "F0",         "F13",       "F01",       "SPACE*0",    "SPACE*",
                         "SPACE*x",  "*3",         "SPACE*4294967296",       "wait:",      "wait:-1",
                         "wait:3*2", "wait:4294967296",        "down:1",    "down:1,",    "move:,2",
                         "up:1,2,3", "move:32768,0",           "down:0,-32769",           "closed",
                         "AB",       "\xC3\xA9"};
    for (const char* token : bad) {
        InputScript script;
        std::string error;
        std::string text = std::string("SPACE ") + token + " F1";
        EXPECT_FALSE(parseInputScript(text.c_str(), script, error)) << token;
        EXPECT_EQ(error, std::string("bad input token '") + token + "'");
        EXPECT_TRUE(script.steps.empty());
    }
}

TEST(InputScript, PlaybackGivesOneFramePerPressOrWait) {
    InputScript script;
    std::string error;
    ASSERT_TRUE(parseInputScript("SPACE*2 wait:0 wait:2 close", script, error));
    ScriptCursor cursor{&script, 0, 0};
    Message m{};
    std::vector<uint32_t> frames;   // message type, or 1 for a wait, 2 for the end
    for (int i = 0; i < 7; ++i) {
        ScriptFrame f = advanceScript(cursor, &m);
        frames.push_back(f == ScriptFrame::message ? m.type : f == ScriptFrame::wait ? 1 : 2);
    }
    EXPECT_EQ(frames, (std::vector<uint32_t>{MSG_KEYDOWN, MSG_KEYDOWN, 1, 1, MSG_CLOSE, 2, 2}));
}
