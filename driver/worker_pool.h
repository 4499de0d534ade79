// Threads started once at start-up that share out the numbered tasks of one step of a pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace sv {

class WorkerPool {
 public:
  // threads counts the caller: threads - 1 workers are started (none for 1, or where the build
  // has no threads). With more threads than the process has CPUs, no thread spins waiting for
  // another, which may need its very CPU: each sleeps until woken.
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // task(i) for every i in 0..count-1, each exactly once, on the workers and the caller; returns
  // when all are done. The task is referred to, not copied: nothing is allocated.
  template <class Task>
  void run(int count, Task& task) {
    runTasks(count, callTask<Task>, &task);
  }

  // task(i) for every i in 0..count-1 on the workers, while the caller goes on; finish() does on
  // the caller those no worker has begun, and waits for the rest. Nothing else may be given to the
  // pool in between.
  template <class Task>
  void start(int count, Task& task) {
    post(count, callTask<Task>, &task);
  }
  void finish();

 private:
  template <class Task>
  static void callTask(void* context, int i) {
    (*static_cast<Task*>(context))(i);
  }
  using Call = void (*)(void*, int);
  struct Job {
    Call call = nullptr;
    void* context = nullptr;
  };

  void runTasks(int count, Call call, void* context);
  void post(int count, Call call, void* context);
  // Claims and runs tasks of the job the word names until none is left; returns the word last seen.
  std::uint64_t work(std::uint64_t word);
  void workerLoop();
  void wakeAll();
  void sleepWhile(std::uint64_t seen);

  // The job word: generation (16 bits), task count (16 bits), next task (32 bits). A task is
  // claimed by moving the word on, so a worker that slept through a job claims nothing of it.
  std::atomic<std::uint64_t> word_{0};
  std::atomic<int> done_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> waiting_{false};     // the caller sleeps in finish() until done_ changes
  std::atomic<int> running_{0};          // workers that have started
  std::atomic<std::uint32_t> posts_{0};  // jobs posted, and the pool's end: what sleeping workers wait on
  const bool spins_;                     // a thread waiting for another spins a while first
  Job jobs_[2];                          // by generation parity: the next job is set while no task of this one runs
  std::uint64_t generation_ = 0;
  int posted_ = 0;  // tasks of the job started last
  std::vector<std::thread> workers_;
};

}  // namespace sv
