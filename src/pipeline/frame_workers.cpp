#include "pipeline/frame_workers.h"

#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline void spinPause() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// A barrier for the shares of one job: a count of arrivals and a generation
// that the last arrival advances. Spins about 20 to 50 microseconds (the
// usual gap between the shares of one phase) before it sleeps.
constexpr int barrierSpins = 2000;

struct JobState {
    std::atomic<uint32_t> arrived{0};
    std::atomic<uint32_t> barrierGeneration{0};
    uint32_t shares = 1;
    FrameShare share = nullptr;
    // A new value for every job: its serial number above jobShareBits, its
    // share count below (0: the workers end). One word, so that a worker
    // reads the count of the very job it woke for.
    std::atomic<uint32_t> jobWord{0};
    std::atomic<uint32_t> finished{0};
};
constexpr uint32_t jobShareBits = 5;
static_assert(maxFrameThreads < (1u << jobShareBits));


JobState job;

void publishJob(uint32_t shares) {
    const uint32_t serial = (job.jobWord.load(std::memory_order_relaxed) >> jobShareBits) + 1;
    job.jobWord.store(serial << jobShareBits | shares, std::memory_order_release);
    job.jobWord.notify_all();
}
std::thread workers[maxFrameThreads];
uint32_t startedWorkers = 0;   // workers[1 .. startedWorkers] run
uint32_t activeThreads = 1;
bool exitHookSet = false;

// `seen`: the last job started before the worker was, which it does not run.
void workerLoop(uint32_t index, uint32_t seen) {
    for (;;) {
        job.jobWord.wait(seen, std::memory_order_acquire);
        seen = job.jobWord.load(std::memory_order_acquire);
        const uint32_t shares = seen & ((1u << jobShareBits) - 1);
        if (shares == 0) return;
        if (index >= shares) continue;   // a job on fewer threads than started
        job.share(index, shares);
        // The job is read no more: the next may be set up once the count is full.
        if (job.finished.fetch_add(1, std::memory_order_acq_rel) + 1 == shares - 1) job.finished.notify_one();
    }
}

void startWorkers(uint32_t threads) {
    if (!exitHookSet) {
        // Joined before the thread objects are destroyed at exit.
        std::atexit(stopFrameWorkers);
        exitHookSet = true;
    }
    for (uint32_t k = startedWorkers + 1; k < threads; ++k) {
        workers[k] = std::thread(workerLoop, k, job.jobWord.load(std::memory_order_relaxed));
        startedWorkers = k;
    }
}

}  // namespace

bool setFrameThreads(uint32_t threads) {
    if (threads < 1) threads = 1;
    if (threads > maxFrameThreads) threads = maxFrameThreads;
    if (threads > startedWorkers + 1) {
        try {
            startWorkers(threads);
        } catch (const std::system_error&) {
            stopFrameWorkers();
            return false;
        }
    }
    activeThreads = threads;
    return true;
}

uint32_t frameThreads() { return activeThreads; }

void stopFrameWorkers() {
    if (startedWorkers > 0) {
        publishJob(0);
        for (uint32_t k = 1; k <= startedWorkers; ++k)
            if (workers[k].joinable()) workers[k].join();
    }
    startedWorkers = 0;
    activeThreads = 1;
}

void runFrameJob(FrameShare share) {
    const uint32_t shares = activeThreads;
    if (shares <= 1) {
        job.shares = 1;
        share(0, 1);
        return;
    }
    job.shares = shares;
    job.share = share;
    job.finished.store(0, std::memory_order_relaxed);
    job.arrived.store(0, std::memory_order_relaxed);
    publishJob(shares);
    share(0, shares);
    // The workers' last barrier has passed; wait for them to leave the job.
    for (;;) {
        const uint32_t done = job.finished.load(std::memory_order_acquire);
        if (done == shares - 1) break;
        job.finished.wait(done, std::memory_order_acquire);
    }
}

void frameBarrier(void (*serial)()) {
    if (job.shares <= 1) {
        if (serial) serial();
        return;
    }
    const uint32_t generation = job.barrierGeneration.load(std::memory_order_acquire);
    if (job.arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == job.shares) {
        if (serial) serial();
        job.arrived.store(0, std::memory_order_relaxed);
        job.barrierGeneration.store(generation + 1, std::memory_order_release);
        job.barrierGeneration.notify_all();
        return;
    }
    for (int i = 0; i < barrierSpins; ++i) {
        if (job.barrierGeneration.load(std::memory_order_acquire) != generation) return;
        spinPause();
    }
    while (job.barrierGeneration.load(std::memory_order_acquire) == generation)
        job.barrierGeneration.wait(generation, std::memory_order_acquire);
}
