/*
 * Runs queued jobs one at a time, in order, on one thread started by the constructor. Enqueue
 * appends under the mutex and wakes Loop, which takes the front job, reports it through started_,
 * runs it outside the lock and then reports finished_. Stop sets stopping_, drops what waits and
 * joins, so destruction blocks until the running job returns.
 */
#include "ui/win32/job_worker.h"

#include <utility>

namespace tolvane::ui::win32 {

// thread_ is declared last, so the callbacks, mutex and queue are built before Loop can touch
// them.
JobWorker::JobWorker(Started started, Finished finished)
    : started_(std::move(started)), finished_(std::move(finished)), thread_([this] { Loop(); }) {}

JobWorker::~JobWorker() {
  Stop();
}

void JobWorker::Enqueue(std::string status, std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    queue_.push_back(Job{std::move(status), std::move(job)});
  }
  wake_.notify_one();
}

bool JobWorker::Busy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_ || !queue_.empty();
}

size_t JobWorker::Waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

void JobWorker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void JobWorker::Loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // stopping_ is checked before the queue, so once Stop runs no further job starts.
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      running_ = true;
    }
    if (started_) started_(job.status);
    job.run();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      running_ = false;
    }
    if (finished_) finished_();
  }
}

}  // namespace tolvane::ui::win32
