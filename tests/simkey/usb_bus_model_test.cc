// The modeled USB bus in front of the simulated key, on a clock that only moves when the model
// waits: every report must land in the poll slot the model promises, and no sooner.

#include "simkey/usb_bus_model.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"

namespace tolvane::simkey {
namespace {

class StepClock : public BusClock {
 public:
  uint64_t NowUs() override { return now; }
  void SleepUntilUs(uint64_t us) override { now = std::max(now, us); }
  uint64_t now = 1'000'000;  // an origin off zero, so slots are counted from it
};

using Report = std::array<uint8_t, 65>;

// CTAPHID INIT on the broadcast channel (one report), or authenticatorGetInfo on `channel`.
Report InitRequest() {
  Report report{};
  const uint8_t head[] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0x86, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8};
  std::copy(std::begin(head), std::end(head), report.begin());
  return report;
}
Report GetInfoRequest(const uint8_t* channel) {
  Report report{};
  std::copy(channel, channel + 4, report.begin() + 1);
  report[5] = 0x90;
  report[7] = 1;
  report[8] = 0x04;
  return report;
}

class UsbBusModelTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  UsbBusModelTest()
      : key_(std::make_shared<SimulatedKey>(DemoProfile())),
        origin_(clock_.now),
        bus_(key_, GetParam(), clock_),
        period_(uint64_t{GetParam()} * 1000) {
    const std::string path = bus_.Enumerate()[0].path;
    write_ = bus_.Open(path, transport::OpenMode::kWrite);
    read_ = bus_.Open(path, transport::OpenMode::kRead);
  }
  // Slot n after the origin.
  uint64_t Slot(uint64_t n) const { return origin_ + n * period_; }

  std::shared_ptr<SimulatedKey> key_;
  StepClock clock_;
  const uint64_t origin_;
  UsbBusModel bus_;
  const uint64_t period_;
  transport::HidHandle write_ = transport::kInvalidHandle;
  transport::HidHandle read_ = transport::kInvalidHandle;
};

TEST_P(UsbBusModelTest, OneReportEachWayTakesTwoSlots) {
  ASSERT_EQ(bus_.Write(write_, InitRequest()), 65);
  EXPECT_EQ(clock_.now, Slot(1));  // the next poll after the host handed the report over
  Report answer{};
  ASSERT_EQ(bus_.Read(read_, answer, 1000), 65);
  EXPECT_EQ(clock_.now, Slot(2));  // the slot after the request's last report
  EXPECT_EQ(answer[5], 0x86);
  EXPECT_EQ(bus_.FloorUs(), 2 * period_);
}

TEST_P(UsbBusModelTest, AnAnswerOfSeveralReportsTakesOneSlotEach) {
  ASSERT_EQ(bus_.Write(write_, InitRequest()), 65);
  Report answer{};
  ASSERT_EQ(bus_.Read(read_, answer, 1000), 65);
  const uint8_t channel[4] = {answer[16], answer[17], answer[18], answer[19]};

  ASSERT_EQ(bus_.Write(write_, GetInfoRequest(channel)), 65);
  EXPECT_EQ(clock_.now, Slot(3));
  ASSERT_EQ(bus_.Read(read_, answer, 1000), 65);
  const size_t length = (size_t{answer[6]} << 8) | answer[7];
  const size_t reports = length <= 57 ? 1 : 1 + (length - 57 + 58) / 59;
  ASSERT_GT(reports, 1u);
  for (size_t i = 1; i < reports; ++i) ASSERT_EQ(bus_.Read(read_, answer, 1000), 65);
  EXPECT_EQ(clock_.now, Slot(3 + reports));
  // A host that wastes no slot ends exactly at the floor.
  EXPECT_EQ(bus_.reportsOut(), 2u);
  EXPECT_EQ(bus_.reportsIn(), 1 + reports);
  EXPECT_EQ(clock_.now - origin_, bus_.FloorUs());
}

TEST_P(UsbBusModelTest, AReadThatTimesOutBeforeItsSlotKeepsTheReport) {
  ASSERT_EQ(bus_.Write(write_, InitRequest()), 65);
  Report answer{};
  EXPECT_EQ(bus_.Read(read_, answer, 0), 0);
  EXPECT_EQ(clock_.now, Slot(1));
  ASSERT_EQ(bus_.Read(read_, answer, 1000), 65);
  EXPECT_EQ(clock_.now, Slot(2));
  EXPECT_EQ(answer[5], 0x86);
}

TEST_P(UsbBusModelTest, AHostThatMissesSlotsWaitsForTheNextOne) {
  ASSERT_EQ(bus_.Write(write_, InitRequest()), 65);
  clock_.now = Slot(3) + period_ / 2;
  Report answer{};
  ASSERT_EQ(bus_.Read(read_, answer, 1000), 65);
  EXPECT_EQ(clock_.now, Slot(4));
  ASSERT_EQ(bus_.Write(write_, InitRequest()), 65);
  EXPECT_EQ(clock_.now, Slot(5));
  EXPECT_GT(clock_.now - origin_, bus_.FloorUs());
}

INSTANTIATE_TEST_SUITE_P(PollIntervals, UsbBusModelTest, ::testing::Values(1u, 5u, 10u));

}  // namespace
}  // namespace tolvane::simkey
