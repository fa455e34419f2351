// The survey and both attestation fetches on the simulated key behind a modeled full-speed USB
// bus (simkey/usb_bus_model.h), in real time: how close the host comes to the floor, the time
// the reports need at one poll slot each. `ratio` is wall time over floor; 1.00 means the host
// never missed a slot. The key's own work (its signatures) is inside the wall time too.

#include <benchmark/benchmark.h>

#include <chrono>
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

enum class Job { kSurvey, kFetchFido2, kFetchU2f };

void OnUsbBus(benchmark::State& run, Job job) {
  const auto pollMs = static_cast<uint32_t>(run.range(0));
  simkey::SteadyBusClock clock;
  auto bus = std::make_shared<simkey::UsbBusModel>(
      std::make_shared<simkey::SimulatedKey>(simkey::DemoProfile()), pollMs, clock);
  transport::HidDeviceList session(bus);
  PinPrompts prompts;
  NullShell shell;
  model::SystemClock systemClock;
  ui::WindowLogic logic(session, prompts, shell, systemClock);
  // A fetch starts from a surveyed key, as in the window.
  if (job != Job::kSurvey) logic.GetDeviceState("", "");

  uint64_t wallUs = 0;
  uint64_t floorUs = 0;
  uint32_t reports = 0;
  bool done = true;
  for (auto _ : run) {
    const uint64_t floorBefore = bus->FloorUs();
    const uint32_t reportsBefore = bus->reportsOut() + bus->reportsIn();
    const auto start = std::chrono::steady_clock::now();
    switch (job) {
      case Job::kSurvey:
        done = logic.GetDeviceState("", "") == survey::SurveyOutcome::kSurveyed;
        break;
      case Job::kFetchFido2: done = logic.FetchFido2Certificates(0).certificatesRendered > 0; break;
      case Job::kFetchU2f: done = logic.FetchU2fCertificates(0).certificatesRendered > 0; break;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    run.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    wallUs += static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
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
  run.counters["ratio"] = static_cast<double>(wallUs) / static_cast<double>(floorUs);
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

// The poll interval in milliseconds: 5 by default, 1 and 10 as the bus may be configured.
BENCHMARK(BM_SurveyOnUsbBus)
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchFido2OnUsbBus)
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchU2fOnUsbBus)
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvane::bench
