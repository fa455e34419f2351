#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tolvane::ui::win32 {

// The one thread on which every device job runs (the survey, the fetches, the surveys after a
// device event): one job at a time, in the order they were queued, so jobs never overlap and
// the window's thread stays free to paint while a key waits for a touch. `started` and
// `finished` are called on the worker thread around each job; the window posts them on to its
// own thread.
class JobWorker {
 public:
  using Started = std::function<void(const std::string& status)>;
  using Finished = std::function<void()>;

  JobWorker(Started started, Finished finished);
  ~JobWorker();
  JobWorker(const JobWorker&) = delete;
  JobWorker& operator=(const JobWorker&) = delete;

  // Queues `job`; `status` says what it does, for the status line. Ignored once stopped.
  void Enqueue(std::string status, std::function<void()> job);
  // A job runs or waits.
  bool Busy() const;
  // Jobs waiting behind the running one.
  size_t Waiting() const;
  // Drops the waiting jobs, waits for the running one to return and ends the thread. The
  // caller asks the key to cancel first when a job may wait for a touch.
  void Stop();

 private:
  struct Job {
    std::string status;
    std::function<void()> run;
  };

  void Loop();

  const Started started_;
  const Finished finished_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tolvane::ui::win32
