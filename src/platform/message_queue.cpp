#include "platform/message_queue.h"

bool queueHasMessage(const MessageQueue& queue) { return queue.quitPosted || queue.hasWaiting; }

int queueTake(MessageQueue& queue, Message* message) {
    if (queue.quitPosted) {
        *message = {MSG_QUIT, queue.quitCode, 0};
        return 0;
    }
    *message = queue.waiting;
    queue.hasWaiting = false;
    return 1;
}

void queuePostQuit(MessageQueue& queue, int exitCode) {
    queue.quitPosted = true;
    queue.quitCode = static_cast<uint32_t>(exitCode);
}

intptr_t queueDispatch(const MessageQueue& queue, const Message& message) {
    return queue.procedure ? queue.procedure(message) : 0;
}

bool queueCloseWindow(MessageQueue& queue) {
    if (!queue.windowOpen) return false;
    queue.windowOpen = false;
    queueDispatch(queue, Message{MSG_DESTROY, 0, 0});
    return true;
}

intptr_t queueDefaultProcedure(const Message& message, void (*destroyWindow)()) {
    if (message.type == MSG_CLOSE) destroyWindow();
    return 0;
}
