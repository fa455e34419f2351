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
  // One session for the whole run, as the window keeps one: every iteration is a re-survey of
  // the same key, which re-enumerates and allocates a fresh channel.
  transport::HidDeviceList session(std::make_shared<simkey::SimulatedKey>());
  SilentPrompts prompts;
  NullShell shell;
  model::SystemClock clock;
  ui::WindowLogic logic(session, prompts, shell, clock);
  for (auto _ : run) {
    logic.GetDeviceState("", "");
    benchmark::DoNotOptimize(logic.state().hardwareList.RowCount());
  }
  const int rows = logic.state().hardwareList.RowCount();
  // A survey that never reached the key returns at once; its figure would mean nothing.
  if (rows == 0) run.SkipWithError("the survey found no key");
  run.counters["rows"] = rows;
}

BENCHMARK(BM_SurveySimulatedKey)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvane::bench
