#include "pipeline/frame_workers.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

inline void spinPause() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// How long a waiting thread spins before it sleeps: inside a job, about the
// longest a phase's end keeps the others waiting; between jobs drawn back to
// back, about the gap a benchmark leaves between its frames.
constexpr std::chrono::microseconds phaseSpin{300};
constexpr std::chrono::microseconds jobSpin{100};
// A gap between jobs below this counts as frames drawn back to back.
constexpr std::chrono::microseconds backToBackGap{100};

struct PhaseState {
    std::atomic<uint32_t> claimed{0};   // one bit per item handed out
    std::atomic<uint32_t> done{0};      // items finished
    FrameSignal ended;                  // 1 once done and closed
};

// The job word: a new value for every job, its serial number above
// jobShareBits and its item count below (0: the workers end). One word, so
// that a worker reads the count of the very job it woke for.
constexpr uint32_t jobShareBits = 5;
static_assert(maxFrameThreads < (1u << jobShareBits));
// A slot's entry word: its job's serial number (24 bits) above the count of
// workers inside it; the closed bit set once the job has ended, after which
// no worker may enter it.
constexpr uint32_t entryClosed = 0x80u, entryCountMask = 0x7Fu;

// Jobs alternate between two slots, so that a worker still on its way out of
// one job (it woke late) holds up only the job after next.
struct JobSlot {
    const FramePhase* phases = nullptr;
    uint32_t phaseCount = 0;
    uint32_t items = 1;
    PhaseState phase[maxFramePhases];
    FrameSignal entry;
};

struct JobState {
    JobSlot slots[2];
    FrameSignal jobWord;
};

JobState job;
std::thread workers[maxFrameThreads];
uint32_t startedWorkers = 0;   // workers[1 .. startedWorkers] run
uint32_t activeThreads = 1;
bool exitHookSet = false;

uint32_t jobSerial(uint32_t jobWord) { return jobWord >> jobShareBits; }
uint32_t entrySerial(uint32_t jobWord) { return jobSerial(jobWord) & 0xFFFFFFu; }
JobSlot& slotOf(uint32_t serial) { return job.slots[serial & 1u]; }

}  // namespace

void notifyFrameSignal(FrameSignal& s) {
    if (s.sleepers.load(std::memory_order_seq_cst) == 0) return;
    { std::lock_guard<std::mutex> lock(s.mutex); }
    s.changed.notify_all();
}

namespace {

// Returns once s.value differs from `value`, spinning for at most `spin` first.
void waitFrameSignalFor(FrameSignal& s, uint32_t value, std::chrono::microseconds spin) {
    if (spin.count() > 0) {
        const Clock::time_point until = Clock::now() + spin;
        do {
            for (int i = 0; i < 32; ++i) {
                if (s.value.load(std::memory_order_acquire) != value) return;
                spinPause();
            }
        } while (Clock::now() < until);
    }
    if (s.value.load(std::memory_order_acquire) != value) return;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.sleepers.fetch_add(1, std::memory_order_seq_cst);
    while (s.value.load(std::memory_order_seq_cst) == value) s.changed.wait(lock);
    s.sleepers.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

void waitFrameSignal(FrameSignal& s, uint32_t value, bool spin) {
    waitFrameSignalFor(s, value, spin ? phaseSpin : std::chrono::microseconds{0});
}

namespace {

// Opens `slot` for the job of this word and wakes the workers.
void publishJob(uint32_t items) {
    const uint32_t serial = jobSerial(job.jobWord.value.load(std::memory_order_relaxed)) + 1;
    const uint32_t word = serial << jobShareBits | items;
    slotOf(serial).entry.value.store(entrySerial(word) << 8, std::memory_order_release);
    setFrameSignal(job.jobWord, word);
}

// Waits until the workers of the slot's last job have all left it (they
// have, unless one woke very late), then closes it, so that no late one
// enters while the slot is set up again.
void closeSlot(JobSlot& slot) {
    uint32_t e = slot.entry.value.load(std::memory_order_acquire);
    for (;;) {
        if ((e & entryCountMask) == 0) {
            if (slot.entry.value.compare_exchange_weak(e, e | entryClosed, std::memory_order_acq_rel,
                                                       std::memory_order_acquire))
                return;
            continue;
        }
        waitFrameSignal(slot.entry, e);
        e = slot.entry.value.load(std::memory_order_acquire);
    }
}

// The next item of a phase for thread `self`: its own item while it is
// free, so that from frame to frame a thread tends to draw the same rows and
// finds them in its own cache, then any other; `items` when none is left.
uint32_t claimItem(std::atomic<uint32_t>& claimed, uint32_t self, uint32_t items) {
    const uint32_t all = items >= 32 ? ~0u : (1u << items) - 1;
    uint32_t taken = claimed.load(std::memory_order_relaxed);
    while ((taken & all) != all) {
        const uint32_t bit = !(taken >> self & 1u) ? 1u << self : (taken + 1) & ~taken;   // own, else the lowest free
        taken = claimed.fetch_or(bit, std::memory_order_acq_rel);
        if (!(taken & bit)) {
            uint32_t item = 0;
            while (!(bit >> item & 1u)) ++item;
            return item;
        }
    }
    return items;
}

// Every phase in order: claim items until none is left, then wait for the
// phase's end, except after the last: a worker then leaves at once, and the
// calling thread waits for the job's end in runFrameJob.
void takePart(JobSlot& slot, uint32_t self) {
    const FramePhase* phases = slot.phases;
    const uint32_t phaseCount = slot.phaseCount, items = slot.items;
    for (uint32_t p = 0; p < phaseCount; ++p) {
        PhaseState& s = slot.phase[p];
        for (;;) {
            const uint32_t item = claimItem(s.claimed, self, items);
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
    bool framesBackToBack = false;
    for (;;) {
        // Frames drawn back to back (a benchmark) find the workers awake; a
        // window's frames, with the presentation and a sleep between them,
        // find them asleep, costing no processor time.
        const Clock::time_point idleFrom = Clock::now();
        waitFrameSignalFor(job.jobWord, seen, framesBackToBack ? jobSpin : std::chrono::microseconds{0});
        framesBackToBack = Clock::now() - idleFrom < backToBackGap;
        seen = job.jobWord.value.load(std::memory_order_acquire);
        const uint32_t items = seen & ((1u << jobShareBits) - 1);
        if (items == 0) return;
        if (index >= items) continue;   // a job on fewer threads than started
        // Enter the job unless it has ended (or a newer one is being set up).
        JobSlot& slot = slotOf(jobSerial(seen));
        uint32_t e = slot.entry.value.load(std::memory_order_acquire);
        bool entered = false;
        while ((e >> 8) == entrySerial(seen) && !(e & entryClosed))
            if (slot.entry.value.compare_exchange_weak(e, e + 1, std::memory_order_acq_rel,
                                                       std::memory_order_acquire)) {
                entered = true;
                break;
            }
        if (!entered) continue;
        // The slot stays as it is while any worker is inside it.
        takePart(slot, index);
        if ((slot.entry.value.fetch_sub(1, std::memory_order_seq_cst) & entryCountMask) == 1)
            notifyFrameSignal(slot.entry);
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
        closeSlot(job.slots[0]);
        closeSlot(job.slots[1]);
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
    const uint32_t serial = jobSerial(job.jobWord.value.load(std::memory_order_relaxed)) + 1;
    JobSlot& slot = slotOf(serial);
    closeSlot(slot);
    slot.phases = phases;
    slot.phaseCount = phaseCount;
    slot.items = items;
    for (uint32_t p = 0; p < phaseCount; ++p) {
        slot.phase[p].claimed.store(0, std::memory_order_relaxed);
        slot.phase[p].done.store(0, std::memory_order_relaxed);
        slot.phase[p].ended.value.store(0, std::memory_order_relaxed);
    }
    publishJob(items);
    takePart(slot, 0);
    // The last phase's items may still be running on workers.
    waitFrameSignal(slot.phase[phaseCount - 1].ended, 0);
}
