// A window procedure for platform tests: records every message and behaves as
// the shell's does on close and destroy.
#pragma once
#include <vector>

#include "platform/platform.h"

inline std::vector<Message> received;

inline intptr_t recordingProcedure(const Message& message) {
    received.push_back(message);
    if (message.type == MSG_DESTROY) platform().postQuitMessage(0);
    if (message.type == MSG_CLOSE) return platform().defaultWindowProc(message);
    return 0;
}
