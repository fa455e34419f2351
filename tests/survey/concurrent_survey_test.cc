#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/window_state.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "support/fake_ports.h"
#include "survey/device_survey.h"
#include "transport/combined_port.h"
#include "transport/hid_device_list.h"

namespace tolvane::survey {
namespace {

// The demo key under its own path, product name and AAGUID, so that each survey shows whose
// answers it got.
std::shared_ptr<simkey::SimulatedKey> KeyNamed(const std::string& path, const std::string& name,
                                               uint8_t aaguidByte) {
  simkey::SimKeyConfig config = simkey::DemoProfile();
  config.interfaces.at(0).info.path = path;
  config.interfaces.at(0).info.productName = name;
  config.aaguid.fill(aaguidByte);
  return std::make_shared<simkey::SimulatedKey>(std::move(config));
}

// Two keys surveyed at once, each from its own thread through its own session: each survey is
// whole and holds its own key's answers only.
TEST(ConcurrentSurvey, TwoKeysFromTwoThreads) {
  auto first = KeyNamed("sim:first", "First Key", 0x11);
  auto second = KeyNamed("sim:second", "Second Key", 0x22);
  transport::HidDeviceList enumerated(std::make_shared<transport::CombinedPort>(
      std::vector<std::shared_ptr<transport::HidPort>>{first, second}));
  enumerated.SetTransportReady(true);
  transport::EnumerateDevices(enumerated);
  ASSERT_EQ(enumerated.records().size(), 2u);

  struct Run {
    std::unique_ptr<transport::HidDeviceList> list;
    model::KeyReport report;
  };
  std::vector<Run> runs(2);
  for (size_t i = 0; i < runs.size(); ++i) {
    runs[i].list = transport::HidDeviceList::OneKeyOf(enumerated, i);
    runs[i].list->SetLimits({.silenceTimeoutMs = 2000, .keepaliveBudgetMs = 4000});
  }
  std::vector<std::thread> threads;
  for (Run& run : runs) {
    threads.emplace_back([&run] { run.report = GetDeviceState(*run.list, "", ""); });
  }
  for (std::thread& thread : threads) thread.join();

  const struct {
    const char* name;
    const char* aaguid;
  } expected[] = {{"First Key", "11111111111111111111111111111111"},
                  {"Second Key", "22222222222222222222222222222222"}};
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const model::KeyReport& report = runs[i].report;
    EXPECT_EQ(report.outcome, SurveyOutcome::kSurveyed);
    ASSERT_TRUE(report.surveyedKey);
    EXPECT_EQ(report.surveyedKey->productName, expected[i].name);
    ASSERT_TRUE(report.authenticatorInfo);
    EXPECT_EQ(report.authenticatorInfo->AaguidHex(), expected[i].aaguid);
    EXPECT_FALSE(report.configuration.empty()) << "the configuration read came through";
  }
  // Each key was asked as much as the other: neither conversation strayed to the other key.
  EXPECT_FALSE(first->Requests().empty());
  EXPECT_EQ(first->Requests().size(), second->Requests().size());
}

}  // namespace
}  // namespace tolvane::survey
