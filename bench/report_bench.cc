// Decoding cost of the configuration block report and of one attestation certificate's rows,
// on the demo key's configuration block and its attestation certificate. No device I/O.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench_ports.h"
#include "config/config_block_report.h"
#include "crypto/x509_parse.h"
#include "model/window_state.h"
#include "report/report_rows.h"
#include "simkey/attestation_ca.h"
#include "simkey/config_block.h"
#include "simkey/demo_profile.h"

namespace tolvane::bench {
namespace {

void BM_ConfigBlockReport(benchmark::State& run) {
  const std::vector<uint8_t> bytes = simkey::DemoConfigBlock();
  config::ConfigBlock block{};
  const size_t length = std::min(bytes.size(), block.size());
  std::copy_n(bytes.begin(), length, block.begin());
  SilentPrompts prompts;
  NullShell shell;
  model::SystemClock clock;
  model::WindowState state(prompts, shell, clock);
  for (auto _ : run) {
    report::KeyInfoRows(config::DecodeConfigurationBlock(block, length)).Into(state.keyInfoList);
    benchmark::DoNotOptimize(state.keyInfoList.RowCount());
  }
  run.counters["bytes"] = static_cast<double>(length);
  run.counters["rows"] = state.keyInfoList.RowCount();
}

// Parsing the DER and every row of the certificate block; the signature check and the file the
// window writes are left out.
void BM_CertificateReport(benchmark::State& run) {
  const auto chain = simkey::GetAttestationChain(simkey::kDemoAaguid);
  const std::vector<uint8_t>& der = chain->certificateDer;
  SilentPrompts prompts;
  NullShell shell;
  model::SystemClock clock;
  model::WindowState state(prompts, shell, clock);
  bool parsed = true;
  for (auto _ : run) {
    state.fido2List.Clear();
    const auto fields = crypto::ParseCertificate(der);
    if (!fields) {
      parsed = false;
      break;
    }
    model::AttestationCertificate certificate;
    certificate.der = der;
    certificate.fields = *fields;
    report::RenderedRows rows;
    report::AddCertificateRows(rows, certificate, 0);
    std::move(rows).Into(state.fido2List);
    benchmark::DoNotOptimize(state.fido2List.RowCount());
  }
  if (!parsed) run.SkipWithError("the demo certificate did not parse");
  run.counters["bytes"] = static_cast<double>(der.size());
  run.counters["rows"] = state.fido2List.RowCount();
}

BENCHMARK(BM_ConfigBlockReport)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CertificateReport)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvane::bench
