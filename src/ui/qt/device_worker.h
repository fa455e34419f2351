#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <deque>
#include <functional>

namespace tolvane::ui::qt {

// The one thread on which every device job runs: the survey, the fetches, the surveys after a
// device event. Jobs run one at a time in the order they were queued, so they never overlap,
// and the GUI thread stays free to paint while a key waits for a touch. Used from the GUI
// thread only; the signals arrive there too.
class DeviceWorker : public QObject {
  Q_OBJECT

 public:
  explicit DeviceWorker(QObject* parent = nullptr);
  ~DeviceWorker() override;

  // A job is running (or queued behind the running one).
  bool Busy() const { return busy_; }
  // Jobs waiting behind the running one.
  size_t QueuedJobs() const { return queue_.size(); }
  // Queues `job`; `status` says what it does, for the status line (may be empty).
  void Enqueue(const QString& status, std::function<void()> job);
  // Drops the waiting jobs, waits for the running one to return and ends the thread.
  void Stop();

 signals:
  void jobStarted(const QString& status);
  void jobFinished();
  // The last queued job has finished and nothing waits.
  void idle();

 private:
  struct Job {
    QString status;
    std::function<void()> run;
  };

  void StartNext();
  void OnJobDone();

  QThread thread_;
  QObject* executor_;  // lives on thread_; the jobs are posted to it
  std::deque<Job> queue_;
  bool busy_ = false;
  bool stopped_ = false;
};

}  // namespace tolvane::ui::qt
