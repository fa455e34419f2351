#include "each_key_report.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "ctap/failure_text.h"
#include "exit_codes.h"
#include "metadata_command.h"
#include "model/ports.h"
#include "report/report_output.h"
#include "standard_streams.h"
#include "terminal_prompts.h"
#include "ui/window_logic.h"

namespace tolvane::app {

namespace {

// A survey asks no question and no PIN; what it would show is kept for its own report and
// said on stderr once every key is done, named by its key.
class KeptPrompts : public model::Prompts {
 public:
  void ShowError(const std::string& text) override { messages.push_back({"error", text}); }
  void ShowWarning(const std::string& text) override { messages.push_back({"warning", text}); }
  bool AskOkCancel(const std::string& /*text*/) override { return false; }
  bool AskPin(base::SecureBuffer* /*pin*/) override { return false; }

  std::vector<report::RecordedMessage> messages;
};

// One key's survey: its own list (holding the key the shared enumeration found), session,
// prompts, state and outcome.
struct KeyRun {
  std::unique_ptr<transport::HidDeviceList> list;
  KeptPrompts prompts;
  PrintingShell shell;
  model::SystemClock clock;
  std::unique_ptr<ui::WindowLogic> logic;
  survey::SurveyOutcome outcome = survey::SurveyOutcome::kNoKey;
};

int ExitCodeOf(survey::SurveyOutcome outcome) {
  if (outcome == survey::SurveyOutcome::kNoKey) return kExitNoKey;
  if (survey::KeyFailed(outcome)) return kExitKeyFailed;
  return kExitOk;
}

std::string WithoutFinalNewline(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

int RunEachKey(transport::HidDeviceList& session, const Options& options) {
  session.SetTransportReady(true);
  transport::EnumerateDevices(session);

  // The metadata is loaded once and shared: every key's rows are judged by the same BLOB.
  TerminalPrompts metadataPrompts(/*assumeYes=*/false, /*pinFromStdin=*/false);
  const RunMetadata metadata = LoadRunMetadata(options, metadataPrompts);

  const size_t count = session.records().size();
  std::vector<std::unique_ptr<KeyRun>> runs;
  for (size_t i = 0; i < count; ++i) {
    auto run = std::make_unique<KeyRun>();
    run->list = transport::HidDeviceList::OneKeyOf(session, i);
    run->logic =
        std::make_unique<ui::WindowLogic>(*run->list, run->prompts, run->shell, run->clock);
    run->logic->SetMetadata(metadata.blob, metadata.notUsed);
    runs.push_back(std::move(run));
  }
  {
    std::vector<std::thread> threads;
    threads.reserve(runs.size());
    for (auto& run : runs) {
      threads.emplace_back([&run] { run->outcome = run->logic->GetDeviceState("", ""); });
    }
    for (std::thread& thread : threads) thread.join();
  }

  int status = count == 0 ? kExitNoKey : kExitOk;
  std::string out;
  if (options.json) out = "[";
  for (size_t i = 0; i < runs.size(); ++i) {
    KeyRun& run = *runs[i];
    status = std::max(status, ExitCodeOf(run.outcome));
    for (const report::RecordedMessage& message : run.prompts.messages) {
      std::fprintf(stderr, "tolvane: key %zu: %s: %s\n", i + 1, message.kind.c_str(),
                   message.text.c_str());
    }
    model::WindowState& state = run.logic->state();
    if (options.json || options.jsonLines) {
      const std::string document =
          WithoutFinalNewline(report::FormatListsJson(state, run.prompts.messages, nullptr));
      if (options.json) out += (i > 0 ? ",\n" : "") + document;
      if (options.jsonLines) out += document + "\n";
      continue;
    }
    const transport::DeviceRecord& key = session.records()[i];
    if (i > 0) out += "\n";
    out += base::Format("Key %zu: %s, %s", i + 1, key.productName.c_str(),
                        base::SanitizeUntrustedText(key.path).c_str());
    if (!key.serial.empty()) out += ", serial " + key.serial;
    const std::string failure = survey::KeyFailureText(run.outcome, run.list->keyResponse());
    if (!failure.empty()) out += ": " + failure;
    out += "\n" + report::FormatListsText(state);
  }
  if (options.json) out += "]\n";
  WriteText(stdout, out);
  // Every key's session is done; the handles they borrowed close with the enumeration's.
  runs.clear();
  if (count == 0) std::fprintf(stderr, "%s\n", ctap::kNoKeyText);
  return status;
}

}  // namespace tolvane::app
