/*
 * Runs queued jobs one at a time on a dedicated thread. Enqueue appends to a deque kept on the GUI
 * thread and starts a job when none is busy. StartNext posts it to an executor object living on
 * the worker thread. When a job returns, OnJobDone is posted back to this object's thread, clears
 * busy, and starts the next job or emits idle. Stop sets a flag that makes later enqueues and
 * completions no-ops.
 */
#include "ui/qt/device_worker.h"

#include <QMetaObject>

namespace tolvane::ui::qt {

// The executor has no parent so it can move to the thread; it is deleted with deleteLater once the
// thread finishes.
DeviceWorker::DeviceWorker(QObject* parent) : QObject(parent), executor_(new QObject) {
  thread_.setObjectName(QStringLiteral("device worker"));
  executor_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, executor_, &QObject::deleteLater);
  thread_.start();
}

DeviceWorker::~DeviceWorker() {
  Stop();
}

void DeviceWorker::Enqueue(const QString& status, std::function<void()> job) {
  if (stopped_) return;
  queue_.push_back(Job{status, std::move(job)});
  if (!busy_) StartNext();
}

void DeviceWorker::Stop() {
  if (stopped_) return;
  stopped_ = true;
  queue_.clear();
  thread_.quit();
  // Blocks until the running job returns; its queued OnJobDone then finds `stopped_` set and does
  // nothing.
  thread_.wait();
  busy_ = false;
}

void DeviceWorker::StartNext() {
  if (queue_.empty() || stopped_) return;
  Job job = std::move(queue_.front());
  queue_.pop_front();
  busy_ = true;
  emit jobStarted(job.status);
  QMetaObject::invokeMethod(
      executor_,
      [this, run = std::move(job.run)] {
        run();
        // Back to the GUI thread; dropped by Qt if this object is gone by then.
        QMetaObject::invokeMethod(this, &DeviceWorker::OnJobDone, Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

void DeviceWorker::OnJobDone() {
  if (stopped_) return;
  busy_ = false;
  emit jobFinished();
  if (queue_.empty()) {
    emit idle();
  } else {
    StartNext();
  }
}

}  // namespace tolvane::ui::qt
