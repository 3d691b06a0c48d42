#include "platform/child_process.h"

#if defined(__unix__) || defined(__APPLE__)
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <new>

// The sanitizers reserve terabytes of address space for their shadow memory,
// so an address-space limit would stop the child at once.
#if defined(__SANITIZE_ADDRESS__)
#define KALVORIA_ADDRESS_LIMIT 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALVORIA_ADDRESS_LIMIT 0
#endif
#endif
#ifndef KALVORIA_ADDRESS_LIMIT
#define KALVORIA_ADDRESS_LIMIT 1
#endif

namespace {

int64_t nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The address space the process has now, from /proc (Linux); 0 when unknown.
uint64_t addressSpaceBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long pages = 0;
    const bool ok = std::fscanf(f, "%llu", &pages) == 1;
    std::fclose(f);
    return ok ? uint64_t(pages) * uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

void limitAddressSpace(uint64_t extraBytes) {
    if (!KALVORIA_ADDRESS_LIMIT || extraBytes == 0) return;
    const uint64_t now = addressSpaceBytes();
    if (now == 0) return;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = rlim_t(now + extraBytes);
    setrlimit(RLIMIT_AS, &limit);
}

[[noreturn]] void outOfMemory() { _exit(childOutOfMemoryExit); }

}  // namespace

bool childProcessesAvailable() { return true; }

bool startChild(void (*work)(void* context, int writeFd), void* context, ChildLimits limits, ChildRun& run) {
    run = {-1, -1, nowMs() + int64_t(limits.milliseconds), false};
    int fds[2];
    if (pipe(fds) != 0) return false;
    // Whatever is buffered for the terminal is the parent's to write, once.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        // A crash ends the child by its signal (not through a handler the
        // parent installed, such as a sanitizer's), and leaves no core file.
        for (int fatal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE}) signal(fatal, SIG_DFL);
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        limitAddressSpace(limits.memoryBytes);
        std::set_new_handler(outOfMemory);
        work(context, fds[1]);
        close(fds[1]);
        // No exit handlers and no stdio flush: those belong to the parent.
        _exit(0);
    }
    close(fds[1]);
    run.pid = pid;
    run.readFd = fds[0];
    return true;
}

bool readFromChild(ChildRun& run, void* bytes, size_t n) {
    char* p = static_cast<char*>(bytes);
    while (n > 0) {
        const int64_t left = run.deadlineMs - nowMs();
        if (left <= 0) {
            run.timedOut = true;
            return false;
        }
        pollfd watch{run.readFd, POLLIN, 0};
        const int ready = poll(&watch, 1, int(left > 1000 ? 1000 : left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (ready == 0) continue;
        const ssize_t got = read(run.readFd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

bool writeToParent(int writeFd, const void* bytes, size_t n) {
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t put = write(writeFd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= size_t(put);
    }
    return true;
}

ChildOutcome finishChild(ChildRun& run) {
    if (run.readFd >= 0) close(run.readFd);
    run.readFd = -1;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(run.pid, &status, WNOHANG);
        if (done == run.pid) break;
        if (done < 0 && errno != EINTR) return {ChildEnd::crashed, 0, 0};
        if (run.timedOut || nowMs() >= run.deadlineMs) {
            kill(run.pid, SIGKILL);
            while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
            }
            run.pid = -1;
            return {ChildEnd::timedOut, 0, SIGKILL};
        }
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    run.pid = -1;
    if (WIFSIGNALED(status)) return {ChildEnd::crashed, 0, WTERMSIG(status)};
    return {ChildEnd::exited, WIFEXITED(status) ? WEXITSTATUS(status) : 0, 0};
}

#else

bool childProcessesAvailable() { return false; }
bool startChild(void (*)(void*, int), void*, ChildLimits, ChildRun& run) {
    run = {-1, -1, 0, false};
    return false;
}
bool readFromChild(ChildRun&, void*, size_t) { return false; }
bool writeToParent(int, const void*, size_t) { return false; }
ChildOutcome finishChild(ChildRun&) { return {ChildEnd::crashed, 0, 0}; }

#endif
