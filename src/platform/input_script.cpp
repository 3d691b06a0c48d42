#include "platform/input_script.h"

#include <cstring>

namespace {

struct KeyName {
    const char* name;
    uint32_t key;
};

constexpr KeyName keyNames[] = {
    {"SPACE", VKEY_SPACE},      {"TAB", VKEY_TAB},         {"ESCAPE", VKEY_ESCAPE},
    {"ESC", VKEY_ESCAPE},       {"RETURN", VKEY_RETURN},   {"ENTER", VKEY_RETURN},
    {"BACKSPACE", VKEY_BACK},   {"INSERT", VKEY_INSERT},   {"DELETE", VKEY_DELETE},
    {"HOME", VKEY_HOME},        {"END", VKEY_END},         {"PAGEUP", VKEY_PRIOR},
    {"PAGEDOWN", VKEY_NEXT},    {"LEFT", VKEY_LEFT},       {"RIGHT", VKEY_RIGHT},
    {"UP", VKEY_UP},            {"DOWN", VKEY_DOWN},       {"ADD", VKEY_ADD},
    {"PLUS", VKEY_ADD},         {"SUBTRACT", VKEY_SUBTRACT}, {"MINUS", VKEY_SUBTRACT},
};

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsIgnoringCase(const char* a, size_t length, const char* upperName) {
    if (std::strlen(upperName) != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (upper(a[i]) != upperName[i]) return false;
    return true;
}

// A decimal number of the whole of [text, text + length), optionally signed.
bool parseNumber(const char* text, size_t length, bool allowSign, int64_t limit, int64_t* value) {
    size_t i = 0;
    bool negative = false;
    if (allowSign && i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == length) return false;
    int64_t v = 0;
    for (; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        if (v > limit + 1) return false;   // stays far from overflow
    }
    *value = negative ? -v : v;
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

constexpr int64_t maxCount = 0xFFFFFFFF;

bool parseMouse(const char* text, size_t length, int* x, int* y) {
    const char* comma = static_cast<const char*>(std::memchr(text, ',', length));
    if (!comma) return false;
    int64_t vx = 0, vy = 0;
    size_t xLength = static_cast<size_t>(comma - text);
    if (!parseNumber(text, xLength, true, 32767, &vx) ||
        !parseNumber(comma + 1, length - xLength - 1, true, 32767, &vy))
        return false;
    if (vx < -32768 || vx > 32767 || vy < -32768 || vy > 32767) return false;
    *x = static_cast<int>(vx);
    *y = static_cast<int>(vy);
    return true;
}

bool hasPrefix(const char* text, size_t length, const char* prefix) {
    size_t n = std::strlen(prefix);
    return length >= n && equalsIgnoringCase(text, n, prefix);
}

// One token without its `*N`; `buttonDown` carries the left button's state
// from token to token.
bool parseToken(const char* text, size_t length, bool* buttonDown, ScriptStep* step) {
    *step = ScriptStep{{0, 0, 0}, false, 1};
    int x = 0, y = 0;
    if (hasPrefix(text, length, "WAIT:")) {
        int64_t frames = 0;
        if (!parseNumber(text + 5, length - 5, false, maxCount, &frames) || frames > maxCount) return false;
        step->isWait = true;
        step->count = static_cast<uint32_t>(frames);
        return true;
    }
    struct MouseToken {
        const char* prefix;
        uint32_t type;
    };
    for (MouseToken mouse : {MouseToken{"DOWN:", MSG_LBUTTONDOWN}, MouseToken{"UP:", MSG_LBUTTONUP},
                             MouseToken{"MOVE:", MSG_MOUSEMOVE}}) {
        if (!hasPrefix(text, length, mouse.prefix)) continue;
        size_t n = std::strlen(mouse.prefix);
        if (!parseMouse(text + n, length - n, &x, &y)) return false;
        if (mouse.type == MSG_LBUTTONDOWN) *buttonDown = true;
        if (mouse.type == MSG_LBUTTONUP) *buttonDown = false;
        step->message = {mouse.type, *buttonDown ? MOUSE_LBUTTON : 0, packMousePosition(x, y)};
        return true;
    }
    if (equalsIgnoringCase(text, length, "CLOSE")) {
        step->message = {MSG_CLOSE, 0, 0};
        return true;
    }
    uint32_t key = virtualKeyFromName(text, length);
    if (key == 0) return false;
    step->message = {MSG_KEYDOWN, key, 0};
    return true;
}

}  // namespace

uint32_t virtualKeyFromName(const char* name, size_t length) {
    for (const KeyName& k : keyNames)
        if (equalsIgnoringCase(name, length, k.name)) return k.key;
    if (length == 1) {
        char c = upper(name[0]);
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<uint32_t>(c);
    }
    if ((length == 2 || length == 3) && upper(name[0]) == 'F') {
        int64_t n = 0;
        if (name[1] != '0' && parseNumber(name + 1, length - 1, false, 12, &n) && n >= 1 && n <= 12)
            return vkeyF(static_cast<int>(n));
    }
    return 0;
}

bool parseInputScript(const char* text, InputScript& script, std::string& error) {
    script.steps.clear();
    bool buttonDown = false;
    const char* p = text;
    while (*p) {
        if (isBlank(*p)) {
            ++p;
            continue;
        }
        const char* start = p;
        while (*p && !isBlank(*p)) ++p;
        size_t length = static_cast<size_t>(p - start);
        size_t bodyLength = length;
        int64_t presses = 1;
        bool good = true;
        if (const void* star = std::memchr(start, '*', length)) {
            bodyLength = static_cast<size_t>(static_cast<const char*>(star) - start);
            good = parseNumber(start + bodyLength + 1, length - bodyLength - 1, false, maxCount, &presses) &&
                   presses >= 1 && presses <= maxCount;
        }
        ScriptStep step;
        good = good && parseToken(start, bodyLength, &buttonDown, &step) && !(step.isWait && bodyLength != length);
        if (!good) {
            error = "bad input token '" + std::string(start, length) + "'";
            script.steps.clear();
            return false;
        }
        if (!step.isWait) step.count = static_cast<uint32_t>(presses);
        script.steps.push_back(step);
    }
    return true;
}

ScriptFrame advanceScript(ScriptCursor& cursor, Message* message) {
    const std::vector<ScriptStep>* steps = cursor.script ? &cursor.script->steps : nullptr;
    while (steps && cursor.step < steps->size()) {
        const ScriptStep& step = (*steps)[cursor.step];
        if (cursor.doneInStep >= step.count) {
            ++cursor.step;
            cursor.doneInStep = 0;
            continue;
        }
        ++cursor.doneInStep;
        if (step.isWait) return ScriptFrame::wait;
        *message = step.message;
        return ScriptFrame::message;
    }
    return ScriptFrame::ended;
}
