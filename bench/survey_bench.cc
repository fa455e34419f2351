// The whole survey against the in-process simulated key: enumeration, channel allocation, the
// eight vendor queries, authenticatorGetInfo and the configuration block.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench_ports.h"
#include "simkey/simulated_key.h"
#include "transport/hid_device_list.h"
#include "ui/window_logic.h"

namespace tolvane::bench {
namespace {

void BM_SurveySimulatedKey(benchmark::State& run) {
  auto& devices = transport::HidDeviceList::Instance();
  devices.SetPort(std::make_shared<simkey::SimulatedKey>());
  SilentPrompts prompts;
  NullShell shell;
  ui::SystemClock clock;
  ui::WindowLogic inspector(prompts, shell, clock);
  for (auto _ : run) {
    inspector.GetDeviceState("", "");
    benchmark::DoNotOptimize(inspector.state().hardwareList.RowCount());
  }
  run.counters["rows"] = inspector.state().hardwareList.RowCount();
  devices.ResetForTest();
}

BENCHMARK(BM_SurveySimulatedKey)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvane::bench
