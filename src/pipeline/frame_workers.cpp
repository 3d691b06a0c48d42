#include "pipeline/frame_workers.h"

#include <atomic>
#include <bit>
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
// longest a phase's end keeps the others waiting; after a job's end, when
// jobs come back to back, about the gap a benchmark leaves between its frames.
constexpr std::chrono::microseconds phaseSpin{300};
constexpr std::chrono::microseconds jobSpin{100};
// A pause of the calling thread between two jobs below this counts as jobs
// drawn back to back.
constexpr std::chrono::microseconds backToBackGap{100};

// Each thread wakes this many workers for a job: thread t wakes workers
// t * wakeFanOut + 1 .. t * wakeFanOut + wakeFanOut (the calling thread is 0).
// Four keeps 16 threads two wake-ups deep: a sleeping worker can take tens
// of microseconds to run once woken, and each level of the tree waits for
// the one above, while every wake-up costs its thread only a few.
constexpr uint32_t wakeFanOut = 4;

struct PhaseState {
    std::atomic<uint64_t> claimed{0};   // one bit per item handed out
    std::atomic<uint32_t> done{0};      // items finished
    uint32_t items = 1;
    FrameSignal ended;                  // 1 once done and closed
};

// The job word: a new value for every job, its serial number above
// jobThreadBits and its thread count below (0: the workers end). One word,
// so that a worker reads the count of the very job it woke for.
constexpr uint32_t jobThreadBits = 5;
static_assert(maxFrameThreads < (1u << jobThreadBits));
static_assert(maxPhaseItems <= 64);
// A slot's entry word: its job's serial number (24 bits) above the count of
// workers inside it; the closed bit set once the job has ended, after which
// no worker may enter it.
constexpr uint32_t entryClosed = 0x80u, entryCountMask = 0x7Fu;

// Jobs alternate between two slots, so that a worker still on its way out of
// one job (it woke late) holds up only the job after next.
struct JobSlot {
    const FramePhase* phases = nullptr;
    uint32_t phaseCount = 0;
    uint32_t threads = 1;
    PhaseState phase[maxFramePhases];
    FrameSignal entry;
};

struct JobState {
    JobSlot slots[2];
    uint32_t jobWord = 0;   // the last job published; the calling thread's alone
    // Each worker's copy of the job word, handed on down the wake-up tree.
    FrameSignal wake[maxFrameThreads];
    // Whether jobs come back to back: the calling thread's pause before the
    // last job or the one before was short (so that jobs back to back after
    // a long pause, a benchmark's next block, find the workers awake from the
    // second on); whether the last pause was; and when its last job ended
    // (steady-clock ticks; 0 while a job runs).
    std::atomic<bool> backToBack{false};
    bool lastPauseShort = false;
    std::atomic<int64_t> restingSince{0};
};

JobState job;
std::thread workers[maxFrameThreads];
uint32_t startedWorkers = 0;   // workers[1 .. startedWorkers] run
uint32_t activeThreads = 1;
bool exitHookSet = false;

uint32_t jobSerial(uint32_t jobWord) { return jobWord >> jobThreadBits; }
uint32_t jobThreads(uint32_t jobWord) { return jobWord & ((1u << jobThreadBits) - 1); }
uint32_t entrySerial(uint32_t jobWord) { return jobSerial(jobWord) & 0xFFFFFFu; }
JobSlot& slotOf(uint32_t serial) { return job.slots[serial & 1u]; }
int64_t clockTicks() { return Clock::now().time_since_epoch().count(); }

}  // namespace

void notifyFrameSignal(FrameSignal& s) {
    if (s.sleepers.load(std::memory_order_seq_cst) == 0) return;
    { std::lock_guard<std::mutex> lock(s.mutex); }
    s.changed.notify_all();
}

namespace {

// Sleeps until s.value differs from `value`.
void sleepOnFrameSignal(FrameSignal& s, uint32_t value) {
    if (s.value.load(std::memory_order_acquire) != value) return;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.sleepers.fetch_add(1, std::memory_order_seq_cst);
    while (s.value.load(std::memory_order_seq_cst) == value) s.changed.wait(lock);
    s.sleepers.fetch_sub(1, std::memory_order_relaxed);
}

// Spins while s.value is `value` and keepSpinning() holds, checking it every
// few rounds; true once the value has changed.
template <typename Keep>
bool spinOnFrameSignal(FrameSignal& s, uint32_t value, Keep&& keepSpinning) {
    do {
        for (int i = 0; i < 32; ++i) {
            if (s.value.load(std::memory_order_acquire) != value) return true;
            spinPause();
        }
    } while (keepSpinning());
    return false;
}

}  // namespace

void waitFrameSignal(FrameSignal& s, uint32_t value, bool spin) {
    if (spin) {
        // Giving way to any thread that waits for the processor: on a
        // machine busy with other work it may be the one this thread waits for.
        const Clock::time_point until = Clock::now() + phaseSpin;
        if (spinOnFrameSignal(s, value, [&] {
                std::this_thread::yield();
                return Clock::now() < until;
            }))
            return;
    }
    sleepOnFrameSignal(s, value);
}

uint32_t phaseItems(const FramePhase& phase, uint32_t threads) {
    const uint32_t items = threads * (phase.itemsPerThread > 0 ? phase.itemsPerThread : 1);
    return items < maxPhaseItems ? items : maxPhaseItems;
}

namespace {

// Hands job word `word` on to the workers that thread `self` wakes: those
// that take part in its job, or all of them when the workers are to end.
void wakeChildren(uint32_t self, uint32_t word) {
    const uint32_t threads = jobThreads(word);
    const uint32_t limit = threads == 0 ? maxFrameThreads : threads;
    for (uint32_t c = self * wakeFanOut + 1; c <= self * wakeFanOut + wakeFanOut && c < limit; ++c)
        setFrameSignal(job.wake[c], word);
}

// Opens the slot of the next job on `threads` threads (0: the workers end) and wakes the workers.
void publishJob(uint32_t threads) {
    const uint32_t serial = jobSerial(job.jobWord) + 1;
    const uint32_t word = serial << jobThreadBits | threads;
    slotOf(serial).entry.value.store(entrySerial(word) << 8, std::memory_order_release);
    job.jobWord = word;
    const int64_t rested = job.restingSince.load(std::memory_order_relaxed);
    const bool pauseShort = rested != 0 && clockTicks() - rested < Clock::duration(backToBackGap).count();
    job.backToBack.store(pauseShort || job.lastPauseShort, std::memory_order_relaxed);
    job.lastPauseShort = pauseShort;
    job.restingSince.store(0, std::memory_order_relaxed);
    wakeChildren(0, word);
}

// Worker `self` waits for a job word other than `seen`: asleep, unless jobs
// come back to back; then it spins while the job it left still runs (its
// last items on other threads) and a moment after, giving way to any thread
// that waits for the processor, which on a machine busy with other work may
// be one still drawing.
void waitForJob(uint32_t self, uint32_t seen) {
    FrameSignal& s = job.wake[self];
    if (job.backToBack.load(std::memory_order_relaxed)) {
        const int64_t spinTicks = Clock::duration(jobSpin).count();
        if (spinOnFrameSignal(s, seen, [&] {
                std::this_thread::yield();
                const int64_t rested = job.restingSince.load(std::memory_order_relaxed);
                return rested == 0 || clockTicks() - rested < spinTicks;
            }))
            return;
    }
    sleepOnFrameSignal(s, seen);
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

uint64_t lowBits(uint32_t n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

// The item a thread done with its own share takes: the last free one of the
// share with the most free items, the thread farthest behind, so that the
// others keep the rows they drew the frame before, and in their caches.
uint32_t farthestBehind(uint64_t free, uint32_t threads, uint32_t items) {
    uint32_t bestCount = 0;
    uint64_t best = 0;
    for (uint32_t t = 0; t < threads; ++t) {
        const uint64_t share = free & lowBits((t + 1) * items / threads) & ~lowBits(t * items / threads);
        const uint32_t count = uint32_t(std::popcount(share));
        if (count > bestCount) {
            bestCount = count;
            best = share;
        }
    }
    return 63u - uint32_t(std::countl_zero(best));
}

// The next items of a phase for thread `self` of `threads`, as bits: the
// lowest free one of its own share (items self * items / threads onwards)
// with up to ownAtOnce - 1 free ones after it in that share, else the
// highest free one of the thread farthest behind; 0 when none is left.
uint64_t claimItems(std::atomic<uint64_t>& claimed, uint32_t self, uint32_t threads, uint32_t items,
                    uint32_t ownAtOnce) {
    const uint64_t all = lowBits(items);
    const uint64_t own = lowBits((self + 1) * items / threads) & ~lowBits(self * items / threads);
    uint64_t taken = claimed.load(std::memory_order_relaxed);
    while ((taken & all) != all) {
        const uint64_t free = all & ~taken;
        uint64_t want;
        if (free & own) {
            const uint32_t first = uint32_t(std::countr_zero(free & own));
            const uint32_t length = uint32_t(std::countr_one((free & own) >> first));
            want = lowBits(length < ownAtOnce ? length : ownAtOnce) << first;
        } else {
            want = 1ull << farthestBehind(free, threads, items);
        }
        taken = claimed.fetch_or(want, std::memory_order_acq_rel);
        // Those of `want` another thread took meanwhile are its own.
        if (const uint64_t got = want & ~taken) return got;
    }
    return 0;
}

// Every phase in order: claim items until none is left, then wait for the
// phase's end, except after the last: a worker then leaves at once, and the
// calling thread waits for the job's end in runFrameJob.
void takePart(JobSlot& slot, uint32_t self) {
    const FramePhase* phases = slot.phases;
    const uint32_t phaseCount = slot.phaseCount, threads = slot.threads;
    for (uint32_t p = 0; p < phaseCount; ++p) {
        PhaseState& s = slot.phase[p];
        const uint32_t items = s.items;
        const FramePhase& phase = phases[p];
        const uint32_t atOnce = phase.workRun && phase.ownAtOnce > 1 ? phase.ownAtOnce : 1;
        for (uint64_t got; (got = claimItems(s.claimed, self, threads, items, atOnce)) != 0;) {
            // Each run of consecutive items claimed in one call.
            while (got) {
                const uint32_t first = uint32_t(std::countr_zero(got));
                const uint32_t count = uint32_t(std::countr_one(got >> first));
                got &= ~(lowBits(count) << first);
                if (phase.workRun)
                    phase.workRun(first, first + count, items);
                else
                    phase.work(first, items);
                if (s.done.fetch_add(count, std::memory_order_acq_rel) + count == items) {
                    if (phase.closing) phase.closing();
                    setFrameSignal(s.ended, 1);
                }
            }
        }
        if (p + 1 < phaseCount) waitFrameSignal(s.ended, 0);
    }
}

// `seen`: the last job published before the worker started, which it does not run.
void workerLoop(uint32_t index, uint32_t seen) {
    for (;;) {
        waitForJob(index, seen);
        seen = job.wake[index].value.load(std::memory_order_acquire);
        wakeChildren(index, seen);
        const uint32_t threads = jobThreads(seen);
        if (threads == 0) return;
        if (index >= threads) continue;   // a job on fewer threads than started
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
        job.wake[k].value.store(job.jobWord, std::memory_order_relaxed);
        workers[k] = std::thread(workerLoop, k, job.jobWord);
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
    const uint32_t threads = activeThreads;
    if (phaseCount > maxFramePhases) phaseCount = maxFramePhases;
    if (phaseCount == 0) return;
    if (threads <= 1) {
        for (uint32_t p = 0; p < phaseCount; ++p) {
            const FramePhase& phase = phases[p];
            const uint32_t items = phaseItems(phase, 1);
            const uint32_t atOnce = phase.ownAtOnce > 1 ? phase.ownAtOnce : 1;
            for (uint32_t i = 0; i < items; i += phase.workRun ? atOnce : 1) {
                if (phase.workRun)
                    phase.workRun(i, i + atOnce < items ? i + atOnce : items, items);
                else
                    phase.work(i, items);
            }
            if (phases[p].closing) phases[p].closing();
        }
        return;
    }
    const uint32_t serial = jobSerial(job.jobWord) + 1;
    JobSlot& slot = slotOf(serial);
    closeSlot(slot);
    slot.phases = phases;
    slot.phaseCount = phaseCount;
    slot.threads = threads;
    for (uint32_t p = 0; p < phaseCount; ++p) {
        slot.phase[p].items = phaseItems(phases[p], threads);
        slot.phase[p].claimed.store(0, std::memory_order_relaxed);
        slot.phase[p].done.store(0, std::memory_order_relaxed);
        slot.phase[p].ended.value.store(0, std::memory_order_relaxed);
    }
    publishJob(threads);
    takePart(slot, 0);
    // The last phase's items may still be running on workers.
    waitFrameSignal(slot.phase[phaseCount - 1].ended, 0);
    job.restingSince.store(clockTicks(), std::memory_order_relaxed);
}
