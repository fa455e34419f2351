// Decoding cost of the authenticatorGetInfo report, without device I/O.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_ports.h"
#include "get_info_answers.h"
#include "model/window_state.h"
#include "report/report_rows.h"
#include "survey/authenticator_info_report.h"

namespace tolvane::bench {
namespace {

void ReportGetInfo(benchmark::State& run, const std::vector<uint8_t>& response) {
  SilentPrompts prompts;
  NullShell shell;
  model::SystemClock clock;
  // Built once, outside the timed loop, so only parsing, applying and rendering are timed, and
  // every pass renders into the same hardwareList.
  model::WindowState state(prompts, shell, clock);
  for (auto _ : run) {
    const ctap::AuthenticatorInfo info = ctap::ParseAuthenticatorInfo(response);
    survey::ApplyAuthenticatorInfo(info, state.HardwareAaguid, state.ClientPinSet);
    report::AuthenticatorInfoRows(info).Into(state.hardwareList);
    // Reading the row count keeps the compiler from dropping the pass's work.
    benchmark::DoNotOptimize(state.hardwareList.RowCount());
  }
  run.counters["bytes"] = static_cast<double>(response.size());
  // Read after the loop, so it reports the list as the last pass left it.
  run.counters["rows"] = state.hardwareList.RowCount();
}

void BM_GetInfoReport600(benchmark::State& run) {
  ReportGetInfo(run, GetInfoAnswer600());
}
void BM_GetInfoReport4K(benchmark::State& run) {
  ReportGetInfo(run, GetInfoAnswer4K());
}

// Each benchmark builds its answer before ReportGetInfo's timed loop begins, so building the
// answer is not counted.
BENCHMARK(BM_GetInfoReport600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetInfoReport4K)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvane::bench
