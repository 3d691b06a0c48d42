// The persistent pool of worker threads a frame may be drawn on.
//
// The workers are started once, outside the frame loop, and live until
// stopFrameWorkers (or the end of the program). A frame hands the pool one job:
// a sequence of phases, each of a number of items (a whole multiple of
// frameThreads()). runFrameJob runs the phases in order: every item of a
// phase is done, by whichever thread claims it first (the calling thread
// among them), before any item of the next phase starts; the thread that
// finishes a phase's last item runs the phase's closing step (when not null)
// first. Each thread claims its own share of the items first (the same
// share from job to job, so it tends to find its data in its own cache),
// then takes free ones from the far end of the share with the most left,
// that of the thread farthest behind; so a worker that wakes late, or is
// held up by other work on the machine, only does fewer of them, and the
// others keep to their own.
//
// Between jobs the workers sleep, so an idle pool, or one whose jobs come a
// frame's presentation and pause apart, costs no processor time; only when
// jobs follow each other back to back (a benchmark) do they spin a moment
// for the next one. A job wakes four workers, each of them four more, so
// that no thread pays for every wake-up and none waits long for its own. Inside a job a thread
// waiting for a phase spins a little before it sleeps, since the phase is
// usually moments from its end. Nothing is allocated and no thread is
// started per job.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// The most threads a frame is drawn on.
constexpr uint32_t maxFrameThreads = 16;
// The most phases of a job, and the most items of a phase.
constexpr uint32_t maxFramePhases = 8;
constexpr uint32_t maxPhaseItems = 64;

// Threads the next frames use, 1..maxFrameThreads (clamped); 1 draws on the
// calling thread alone, with no worker involved. Starts the workers the
// count needs if there are fewer. False if they cannot be started; the count
// is then 1.
bool setFrameThreads(uint32_t threads);
uint32_t frameThreads();
// Joins every worker; the count becomes 1.
void stopFrameWorkers();

struct FramePhase {
    void (*work)(uint32_t item, uint32_t items);
    void (*closing)();   // after the phase's last item, before the next phase; may be null
    // Items per thread (0 counts as 1); a phase has at most maxPhaseItems.
    uint32_t itemsPerThread;
    // With workRun, a thread takes up to ownAtOnce consecutive items of its
    // own share at once and does them in one call, workRun(first, end, items)
    // for items first .. end-1 (where doing them together costs less than
    // one by one); the items it takes from other threads' shares still come
    // one at a time, through workRun too. Without it, work does every item.
    uint32_t ownAtOnce = 1;
    void (*workRun)(uint32_t first, uint32_t end, uint32_t items) = nullptr;
};
// The items of `phase` in a job on `threads` threads.
uint32_t phaseItems(const FramePhase& phase, uint32_t threads);
// Runs the phases as described above and returns when the last has ended
// (workers may still be on their way out of the job; the next job waits for
// them before it is set up).
void runFrameJob(const FramePhase* phases, uint32_t phaseCount);

// A word that threads wait on for a change. Waiting spins a little (unless
// told not to), then sleeps on a condition variable; notifying after a change
// costs a lock only when someone sleeps. (The C++20 atomic wait of the
// mingw-w64 runtime, built on its own condition variables, can lose a
// wake-up, so the pool keeps its own.)
struct FrameSignal {
    std::atomic<uint32_t> value{0};
    std::atomic<uint32_t> sleepers{0};
    std::mutex mutex;
    std::condition_variable changed;
};
// Wakes the threads waiting on `s` after its value has been changed.
void notifyFrameSignal(FrameSignal& s);
inline void setFrameSignal(FrameSignal& s, uint32_t value) {
    s.value.store(value, std::memory_order_seq_cst);
    notifyFrameSignal(s);
}
// Returns once s.value differs from `value` (acquiring what was stored with it).
void waitFrameSignal(FrameSignal& s, uint32_t value, bool spin = true);
