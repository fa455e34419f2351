// The survey and both attestation fetches on the simulated key behind a modeled full-speed USB
// bus (simkey/usb_bus_model.h): how close the host comes to the floor, the time the reports need
// at one poll slot each. `ratio` is elapsed time over floor; 1.00 means the host never missed a
// slot. The key's own work (its signatures) and the U2F fetch's 200 ms pause after its REGISTER
// are inside the elapsed time too.
//
// Two clocks (the second argument): 0 is real time, with real sleeps, so a busy machine's late
// wake-ups count; 1 advances only by the thread's own CPU time and by the waits for slots, which
// keeps what the host and key compute and drops the scheduler's noise.

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench_ports.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "simkey/usb_bus_model.h"
#include "transport/hid_device_list.h"
#include "ui/window_logic.h"

namespace tolvane::bench {
namespace {

// Confirms every question and gives the demo key's PIN.
class PinPrompts : public SilentPrompts {
 public:
  bool AskPin(base::SecureBuffer* pin) override {
    static constexpr uint8_t kPin[] = {'1', '2', '3', '4', '5', '6'};
    pin->Assign(kPin);
    return true;
  }
};

// Time is the thread's CPU time plus every wait, which passes at once.
class CpuAccountedClock : public simkey::BusClock {
 public:
  uint64_t NowUs() override { return waitedUs_ + ThreadCpuUs(); }
  void SleepUntilUs(uint64_t us) override {
    const uint64_t now = NowUs();
    if (us > now) waitedUs_ += us - now;
  }

 private:
  static uint64_t ThreadCpuUs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000 +
           static_cast<uint64_t>(now.tv_nsec) / 1000;
  }
  uint64_t waitedUs_ = 0;
};

enum class Job { kSurvey, kFetchFido2, kFetchU2f };

void OnUsbBus(benchmark::State& run, Job job) {
  const auto pollMs = static_cast<uint32_t>(run.range(0));
  simkey::SteadyBusClock steadyClock;
  CpuAccountedClock cpuClock;
  simkey::BusClock& clock =
      run.range(1) == 0 ? static_cast<simkey::BusClock&>(steadyClock) : cpuClock;
  auto bus = std::make_shared<simkey::UsbBusModel>(
      std::make_shared<simkey::SimulatedKey>(simkey::DemoProfile()), pollMs, clock);
  transport::HidDeviceList session(bus);
  PinPrompts prompts;
  NullShell shell;
  model::SystemClock systemClock;
  ui::WindowLogic logic(session, prompts, shell, systemClock);
  // A fetch starts from a surveyed key, as in the window.
  if (job != Job::kSurvey) logic.GetDeviceState("", "");

  uint64_t elapsedUs = 0;
  uint64_t floorUs = 0;
  uint32_t reports = 0;
  bool done = true;
  for (auto _ : run) {
    const uint64_t floorBefore = bus->FloorUs();
    const uint32_t reportsBefore = bus->reportsOut() + bus->reportsIn();
    const uint64_t start = clock.NowUs();
    switch (job) {
      case Job::kSurvey:
        done = logic.GetDeviceState("", "") == survey::SurveyOutcome::kSurveyed;
        break;
      case Job::kFetchFido2: done = logic.FetchFido2().certificatesRendered > 0; break;
      case Job::kFetchU2f: done = logic.FetchU2f().certificatesRendered > 0; break;
    }
    const uint64_t elapsed = clock.NowUs() - start;
    run.SetIterationTime(static_cast<double>(elapsed) / 1e6);
    elapsedUs += elapsed;
    floorUs += bus->FloorUs() - floorBefore;
    reports += bus->reportsOut() + bus->reportsIn() - reportsBefore;
    if (!done) break;
  }
  if (!done) {
    run.SkipWithError("the job did not complete on the simulated key");
    return;
  }
  const double iterations = static_cast<double>(run.iterations());
  run.counters["floor_ms"] = static_cast<double>(floorUs) / 1000.0 / iterations;
  run.counters["reports"] = static_cast<double>(reports) / iterations;
  run.counters["ratio"] = static_cast<double>(elapsedUs) / static_cast<double>(floorUs);
}

void BM_SurveyOnUsbBus(benchmark::State& run) {
  OnUsbBus(run, Job::kSurvey);
}
void BM_FetchFido2OnUsbBus(benchmark::State& run) {
  OnUsbBus(run, Job::kFetchFido2);
}
void BM_FetchU2fOnUsbBus(benchmark::State& run) {
  OnUsbBus(run, Job::kFetchU2f);
}

// The poll interval in milliseconds (5 by default, 1 and 10 as the bus may be configured), then
// the clock.
void BusArguments(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{1, 5, 10}, {0, 1}})->ArgNames({"poll_ms", "cpu_clock"});
  b->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_SurveyOnUsbBus)->Apply(BusArguments);
BENCHMARK(BM_FetchFido2OnUsbBus)->Apply(BusArguments);
BENCHMARK(BM_FetchU2fOnUsbBus)->Apply(BusArguments);

}  // namespace
}  // namespace tolvane::bench
