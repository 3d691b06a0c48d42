// The message record shared by the Linux back-ends: the window procedure, at
// most one message taken from the input and not yet handed out, and a posted
// quit, which is handed out before anything else.
//
// The back-ends fill `waiting` from their input (a script, SDL events) in
// their peekMessage; getMessage then takes it. The default procedure closes
// the window on MSG_CLOSE, which delivers MSG_DESTROY to the window procedure
// at once, as DestroyWindow does.
#pragma once
#include "platform/platform.h"

struct MessageQueue {
    WindowProcedure procedure;   // null until a window exists
    bool windowOpen;
    bool hasWaiting;
    Message waiting;
    bool quitPosted;
    uint32_t quitCode;
};

// A posted quit or a waiting message.
bool queueHasMessage(const MessageQueue& queue);
// Hands out the posted quit (returns 0) or the waiting message (returns 1).
// Call only when queueHasMessage is true.
int queueTake(MessageQueue& queue, Message* message);
void queuePostQuit(MessageQueue& queue, int exitCode);
intptr_t queueDispatch(const MessageQueue& queue, const Message& message);
// Marks the window closed and sends MSG_DESTROY to its procedure; false when
// no window was open (nothing is sent then).
bool queueCloseWindow(MessageQueue& queue);
// The default window procedure: MSG_CLOSE calls `destroyWindow`; every
// message gives 0.
intptr_t queueDefaultProcedure(const Message& message, void (*destroyWindow)());
