/*
 * Holds the KeySession steps that do more than set one field: attaching or detaching a key, and
 * handing keepalive statuses to an observer that another thread may swap.
 */
#include "transport/key_session.h"

#include <utility>

namespace tolvane::transport {

bool DeviceRecord::IsComplete() const {
  return vendorId != 0 && productId != 0 && readHandle != kInvalidHandle &&
         writeHandle != kInvalidHandle;
}

void KeySession::Attach(HidPort* port, const DeviceRecord& key) {
  port_ = port;
  key_ = key;
  // The old key's channel means nothing to the new key, so it is cleared and marked pending until
  // an INIT answers.
  channel_ = {};
  channelPending_ = true;
  StartJob();
}

void KeySession::Detach() {
  port_ = nullptr;
  key_ = DeviceRecord{};
  channel_ = {};
  channelPending_ = false;
}

void KeySession::SetKeepaliveObserver(std::function<void(uint8_t status)> observer) {
  std::lock_guard lock(observerMutex_);
  keepaliveObserver_ = std::move(observer);
}

void KeySession::NotifyKeepalive(uint8_t status) {
  std::function<void(uint8_t)> observer;
  {
    std::lock_guard lock(observerMutex_);
    observer = keepaliveObserver_;
  }
  // Called outside the lock so that the observer may replace itself or request a cancel.
  if (observer) observer(status);
}

}  // namespace tolvane::transport
