// The persistent pool of worker threads a frame may be drawn on.
//
// The workers are started once, outside the frame loop, and live until
// stopFrameWorkers (or the end of the program). A frame hands the pool one job:
// runFrameJob(share) calls share(0) on the calling thread and share(k) on
// worker k for k = 1 .. frameThreads()-1, and returns when every call has
// returned. Inside a job, every share passes through the same sequence of
// frameBarrier calls; the last to arrive at one runs its serial step before
// any share goes on. Between jobs the workers sleep on a futex-style wait,
// so an idle pool costs no processor time; inside a job a barrier spins a
// little before it sleeps, since the next phase is usually moments away.
// Nothing is allocated and no thread is started per job.
#pragma once
#include <cstdint>

// The most threads a frame is drawn on.
constexpr uint32_t maxFrameThreads = 16;

// Threads the next frames use, 1..maxFrameThreads (clamped); 1 draws on the
// calling thread alone, with no worker involved. Starts the workers the
// count needs if there are fewer. False if they cannot be started; the count
// is then 1.
bool setFrameThreads(uint32_t threads);
uint32_t frameThreads();
// Joins every worker; the count becomes 1.
void stopFrameWorkers();

using FrameShare = void (*)(uint32_t share, uint32_t shares);
// Runs share(k, frameThreads()) for every k at once, as described above.
void runFrameJob(FrameShare share);
// Waits until every share of the running job has arrived; the last to arrive
// runs serial() (when not null) first.
void frameBarrier(void (*serial)() = nullptr);
