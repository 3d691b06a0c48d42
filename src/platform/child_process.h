// Work the program does not trust, run in a child process: a copy of the
// program made by fork, which shares nothing with it afterwards but a pipe.
//
// The child runs `work`, which writes its answer to the pipe through
// writeToParent, and ends; the parent reads the answer with readFromChild
// and then learns with finishChild how the child ended. A child that crashes,
// runs past its time limit (it is then killed) or past its memory limit
// (address space beyond what it inherited) costs the parent nothing but the
// answer. POSIX systems only: elsewhere childProcessesAvailable() is false and
// startChild fails.
#pragma once
#include <cstddef>
#include <cstdint>

struct ChildLimits {
    uint32_t milliseconds;   // from the start to the end of the child
    uint64_t memoryBytes;    // address space the child may add to what it inherits; 0: no limit
};

struct ChildRun {
    int pid;
    int readFd;
    int64_t deadlineMs;      // on the monotonic clock
    bool timedOut;
};

enum class ChildEnd : uint8_t {
    exited,      // with `exitCode`
    crashed,     // by `signal`
    timedOut,    // killed at the time limit
};

struct ChildOutcome {
    ChildEnd end;
    int exitCode;
    int signal;
};

// The exit code of a child whose allocation failed (set by startChild's new-handler).
constexpr int childOutOfMemoryExit = 86;

bool childProcessesAvailable();

// Starts `work(context, writeFd)` in a child with these limits. False when no
// child can be started (no pipe, no fork, or not a POSIX system).
bool startChild(void (*work)(void* context, int writeFd), void* context, ChildLimits limits, ChildRun& run);

// All n bytes from the child, waiting no later than the deadline. False at
// the child's end of the pipe, on an error, or at the deadline (then
// run.timedOut is set).
bool readFromChild(ChildRun& run, void* bytes, size_t n);

// In the child: all n bytes to the parent; false when the pipe is gone.
bool writeToParent(int writeFd, const void* bytes, size_t n);

// Closes the pipe, waits for the child until the deadline, kills it there,
// and says how it ended.
ChildOutcome finishChild(ChildRun& run);
