// The worker pool: a job word claimed by compare-and-swap, a short spin, then a wait.
#include "driver/worker_pool.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>

#include "driver/thread_count.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// The web build has threads only when built with them.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__) && !defined(VIEWER_NO_THREADS)
#define VIEWER_NO_THREADS 1
#endif

namespace sv {

namespace {

constexpr std::uint64_t generationOf(std::uint64_t word) { return word >> 48; }
constexpr int countOf(std::uint64_t word) { return static_cast<int>((word >> 32) & 0xFFFF); }
constexpr int nextOf(std::uint64_t word) { return static_cast<int>(word & 0xFFFFFFFF); }

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// How long a worker keeps looking for the next job before it sleeps: the steps of one pass
// follow each other within this, passes of a large mesh nearly so. It yields now and then meanwhile,
// so that a thread it shares a CPU with (more threads than CPUs) runs.
constexpr auto spinTime = std::chrono::microseconds(200);
constexpr int spinsPerYield = 256;
// How long the caller waiting for the workers spins, then yields, before it sleeps: a worker that
// needs the caller's own CPU gets it at the first yield.
constexpr int finishSpins = 64;
constexpr auto finishYieldTime = std::chrono::microseconds(100);

}  // namespace

WorkerPool::WorkerPool(int threads) : spins_(threads <= availableCpus()) {
#if !defined(VIEWER_NO_THREADS)
  // Workers take no signal: the displays' handlers (a stop, a continue, Ctrl+C) expect to run on the
  // main thread, between the steps they guard. A thread starts with its creator's mask.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { workerLoop(); });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // Start-up ends with every worker running: what a thread's start costs (its stack and the
  // runtime's own records of it) is start-up's, never the first passes'.
  const int workers = static_cast<int>(workers_.size());
  for (int running; (running = running_.load(std::memory_order_acquire)) < workers;) running_.wait(running);
#else
  (void)threads;
#endif
}

WorkerPool::~WorkerPool() {
  stopping_.store(true);
  word_.fetch_add(std::uint64_t{1} << 48);  // wakes every worker; no task to claim
  wakeAll();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::runTasks(int count, Call call, void* context) {
  if (count <= 0) return;
  if (workers_.empty()) {
    for (int i = 0; i < count; ++i) call(context, i);
    return;
  }
  post(count, call, context);
  finish();  // the caller's share is whatever no worker has begun
}

void WorkerPool::post(int count, Call call, void* context) {
  if (workers_.empty()) {
    // No worker to hand them to: done here, now.
    for (int i = 0; i < count; ++i) call(context, i);
    posted_ = 0;
    return;
  }
  generation_ = (generation_ + 1) & 0xFFFF;
  jobs_[generation_ & 1] = {call, context};
  done_.store(0, std::memory_order_relaxed);
  posted_ = count;
  word_.store(generation_ << 48 | static_cast<std::uint64_t>(count) << 32, std::memory_order_seq_cst);
  wakeAll();
}

void WorkerPool::finish() {
  // Tasks no worker has begun are done here: a worker the system has not run since the post would
  // otherwise keep the caller waiting for all its task's time and more.
  work(word_.load(std::memory_order_acquire));
  // A short spin, then yields a while, then asleep (at once where threads outnumber the CPUs).
  for (int spin = 0; spins_ && spin < finishSpins; ++spin) {
    if (done_.load(std::memory_order_acquire) >= posted_) break;
    pause();
  }
  if (spins_ && done_.load(std::memory_order_acquire) < posted_) {
    const auto until = std::chrono::steady_clock::now() + finishYieldTime;
    while (done_.load(std::memory_order_acquire) < posted_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
  }
  for (int done; (done = done_.load(std::memory_order_acquire)) < posted_;) {
    // A worker that counts after the flag is up wakes the caller.
    waiting_.store(true, std::memory_order_seq_cst);
    if (done_.load(std::memory_order_seq_cst) == done) done_.wait(done, std::memory_order_acquire);
    waiting_.store(false, std::memory_order_relaxed);
  }
  posted_ = 0;
}

// Workers sleep on a 32-bit count of posts, which the futex takes as it is, rather than on the
// 64-bit word.
void WorkerPool::wakeAll() {
  posts_.fetch_add(1, std::memory_order_seq_cst);
  posts_.notify_all();
}

void WorkerPool::sleepWhile(std::uint64_t seen) {
  // The count is read before the word: a post after the read changes the count the wait compares.
  // The pool's end is stored before its post: a worker that read the count after it sees the end.
  const std::uint32_t posts = posts_.load(std::memory_order_seq_cst);
  if (word_.load(std::memory_order_seq_cst) == seen && !stopping_.load(std::memory_order_seq_cst)) {
    posts_.wait(posts, std::memory_order_seq_cst);
  }
}

std::uint64_t WorkerPool::work(std::uint64_t word) {
  while (nextOf(word) < countOf(word)) {
    if (word_.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
      const Job& job = jobs_[generationOf(word) & 1];
      job.call(job.context, nextOf(word));
      done_.fetch_add(1, std::memory_order_seq_cst);
      if (waiting_.load(std::memory_order_seq_cst)) done_.notify_all();
      word = word_.load(std::memory_order_acquire);
    }
  }
  return word;
}

void WorkerPool::workerLoop() {
  running_.fetch_add(1, std::memory_order_seq_cst);
  running_.notify_all();
  std::uint64_t seen = word_.load(std::memory_order_acquire);
  while (!stopping_.load(std::memory_order_acquire)) {
    seen = work(seen);
    // Nothing left to claim: look for a new job for a while, then sleep until the word changes (at
    // once where threads outnumber the CPUs).
    const auto until = std::chrono::steady_clock::now() + spinTime;
    std::uint64_t now = word_.load(std::memory_order_acquire);
    // The word the pool's end leaves may be the one work() saw last: the end is looked for too.
    for (int spins = 1; now == seen && !stopping_.load(std::memory_order_acquire); ++spins) {
      if (spins_ && spins % spinsPerYield != 0) {
        pause();
      } else if (spins_ && std::chrono::steady_clock::now() <= until) {
        std::this_thread::yield();
      } else {
        sleepWhile(seen);
      }
      now = word_.load(std::memory_order_acquire);
    }
    seen = now;
  }
}

}  // namespace sv
