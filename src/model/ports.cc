/*
 * Implements the real clock on the monotonic steady clock, its millisecond count cast to 32 bits
 * so it wraps as the interface promises.
 */
#include "model/ports.h"

#include <chrono>
#include <thread>

namespace tolvane::model {

uint32_t SystemClock::NowMs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SystemClock::SleepMs(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace tolvane::model
