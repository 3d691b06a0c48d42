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

// About 20 to 60 microseconds of spinning (the usual wait for the end of a
// phase) before a waiting thread sleeps.
constexpr int waitSpins = 2000;

struct PhaseState {
    std::atomic<uint32_t> claimed{0};   // items handed out (may run past the count)
    std::atomic<uint32_t> done{0};      // items finished
    FrameSignal ended;                  // 1 once done and closed
};

// The job word: a new value for every job, its serial number above
// jobShareBits and its item count below (0: the workers end). One word, so
// that a worker reads the count of the very job it woke for.
constexpr uint32_t jobShareBits = 5;
static_assert(maxFrameThreads < (1u << jobShareBits));
// The entry word: the open job's serial number (24 bits) above the count of
// workers inside it; the closed bit set once the job has ended, after which
// no worker may enter it.
constexpr uint32_t entryClosed = 0x80u, entryCountMask = 0x7Fu;

struct JobState {
    const FramePhase* phases = nullptr;
    uint32_t phaseCount = 0;
    uint32_t items = 1;
    PhaseState phase[maxFramePhases];
    FrameSignal jobWord;
    FrameSignal entry;
};

JobState job;
std::thread workers[maxFrameThreads];
uint32_t startedWorkers = 0;   // workers[1 .. startedWorkers] run
uint32_t activeThreads = 1;
bool exitHookSet = false;

}  // namespace

void notifyFrameSignal(FrameSignal& s) {
    if (s.sleepers.load(std::memory_order_seq_cst) == 0) return;
    { std::lock_guard<std::mutex> lock(s.mutex); }
    s.changed.notify_all();
}

void waitFrameSignal(FrameSignal& s, uint32_t value, bool spin) {
    // About 20 to 60 microseconds of spinning (the usual wait for the end of
    // a phase) before sleeping.
    constexpr int spins = 2000;
    for (int i = 0; spin && i < spins; ++i) {
        if (s.value.load(std::memory_order_acquire) != value) return;
        spinPause();
    }
    if (s.value.load(std::memory_order_acquire) != value) return;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.sleepers.fetch_add(1, std::memory_order_seq_cst);
    while (s.value.load(std::memory_order_seq_cst) == value) s.changed.wait(lock);
    s.sleepers.fetch_sub(1, std::memory_order_relaxed);
}

namespace {

uint32_t entrySerial(uint32_t jobWord) { return (jobWord >> jobShareBits) & 0xFFFFFFu; }

void publishJob(uint32_t items) {
    const uint32_t serial = (job.jobWord.value.load(std::memory_order_relaxed) >> jobShareBits) + 1;
    const uint32_t word = serial << jobShareBits | items;
    job.entry.value.store(entrySerial(word) << 8, std::memory_order_release);
    setFrameSignal(job.jobWord, word);
}

// Every phase in order: claim items until none is left, then wait for the
// phase's end, except after the last: a worker then leaves at once, and the
// calling thread waits for the job's end in runFrameJob.
void takePart(const FramePhase* phases, uint32_t phaseCount, uint32_t items) {
    for (uint32_t p = 0; p < phaseCount; ++p) {
        PhaseState& s = job.phase[p];
        for (;;) {
            const uint32_t item = s.claimed.fetch_add(1, std::memory_order_acq_rel);
            if (item >= items) break;
            phases[p].work(item, items);
            if (s.done.fetch_add(1, std::memory_order_acq_rel) + 1 == items) {
                if (phases[p].closing) phases[p].closing();
                setFrameSignal(s.ended, 1);
            }
        }
        if (p + 1 < phaseCount) waitFrameSignal(s.ended, 0);
    }
}

// `seen`: the last job published before the worker started, which it does not run.
void workerLoop(uint32_t index, uint32_t seen) {
    for (;;) {
        waitFrameSignal(job.jobWord, seen, false);
        seen = job.jobWord.value.load(std::memory_order_acquire);
        const uint32_t items = seen & ((1u << jobShareBits) - 1);
        if (items == 0) return;
        if (index >= items) continue;   // a job on fewer threads than started
        // Enter the job unless it has ended (or a newer one is being set up).
        uint32_t e = job.entry.value.load(std::memory_order_acquire);
        bool entered = false;
        while ((e >> 8) == entrySerial(seen) && !(e & entryClosed))
            if (job.entry.value.compare_exchange_weak(e, e + 1, std::memory_order_acq_rel,
                                                      std::memory_order_acquire)) {
                entered = true;
                break;
            }
        if (!entered) continue;
        // The job stays as it is while any worker is inside it.
        takePart(job.phases, job.phaseCount, job.items);
        if ((job.entry.value.fetch_sub(1, std::memory_order_seq_cst) & entryCountMask) == 1)
            notifyFrameSignal(job.entry);
    }
}

// Waits until the workers of the last job have all left it (most did long
// before), then closes it, so that no late one enters while the next is set up.
void closeLastJob() {
    uint32_t e = job.entry.value.load(std::memory_order_acquire);
    for (;;) {
        if ((e & entryCountMask) == 0) {
            if (job.entry.value.compare_exchange_weak(e, e | entryClosed, std::memory_order_acq_rel,
                                                      std::memory_order_acquire))
                return;
            continue;
        }
        waitFrameSignal(job.entry, e);
        e = job.entry.value.load(std::memory_order_acquire);
    }
}

void startWorkers(uint32_t threads) {
    if (!exitHookSet) {
        // Joined before the thread objects are destroyed at exit.
        std::atexit(stopFrameWorkers);
        exitHookSet = true;
    }
    for (uint32_t k = startedWorkers + 1; k < threads; ++k) {
        workers[k] = std::thread(workerLoop, k, job.jobWord.value.load(std::memory_order_relaxed));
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
        closeLastJob();
        publishJob(0);
        for (uint32_t k = 1; k <= startedWorkers; ++k)
            if (workers[k].joinable()) workers[k].join();
    }
    startedWorkers = 0;
    activeThreads = 1;
}

void runFrameJob(const FramePhase* phases, uint32_t phaseCount) {
    const uint32_t items = activeThreads;
    if (phaseCount > maxFramePhases) phaseCount = maxFramePhases;
    if (phaseCount == 0) return;
    if (items <= 1) {
        for (uint32_t p = 0; p < phaseCount; ++p) {
            phases[p].work(0, 1);
            if (phases[p].closing) phases[p].closing();
        }
        return;
    }
    closeLastJob();
    job.phases = phases;
    job.phaseCount = phaseCount;
    job.items = items;
    for (uint32_t p = 0; p < phaseCount; ++p) {
        job.phase[p].claimed.store(0, std::memory_order_relaxed);
        job.phase[p].done.store(0, std::memory_order_relaxed);
        job.phase[p].ended.value.store(0, std::memory_order_relaxed);
    }
    publishJob(items);
    takePart(phases, phaseCount, items);
    // The last phase's items may still be running on workers.
    waitFrameSignal(job.phase[phaseCount - 1].ended, 0);
}
