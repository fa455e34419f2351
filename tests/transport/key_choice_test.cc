#include "transport/key_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::transport {
namespace {

DeviceRecord Key(std::string path, uint32_t vendorId, uint32_t productId, std::string serial) {
  DeviceRecord record;
  record.path = std::move(path);
  record.vendorId = vendorId;
  record.productId = productId;
  record.serial = std::move(serial);
  return record;
}

// Two keys of one model, one of another; the third's serial looks like a number and like a path
// of the first.
const std::vector<DeviceRecord> kKeys = {
    Key("/dev/hidraw0", 0x1209, 0xF1D0, "A1B2"),
    Key("/dev/hidraw3", 0x1209, 0xF1D0, ""),
    Key("udp:127.0.0.1:8111", 0x1915, 0x521F, "2"),
};

struct ChoiceCase {
  const char* name;
  std::string text;
  KeyChoice::Result result;
  std::vector<size_t> keys;  // the chosen one, or the candidates
};

class KeyChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(KeyChoiceTest, NamesTheKeys) {
  const ChoiceCase& c = GetParam();
  const KeyChoice choice = ChooseKey(kKeys, c.text);
  EXPECT_EQ(choice.result, c.result);
  if (c.result == KeyChoice::Result::kFound) {
    ASSERT_EQ(c.keys.size(), 1u);
    EXPECT_EQ(choice.index, c.keys[0]);
  } else {
    EXPECT_EQ(choice.candidates, c.keys);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, KeyChoiceTest,
    ::testing::Values(ChoiceCase{"path", "/dev/hidraw3", KeyChoice::Result::kFound, {1}},
                      ChoiceCase{"udp_path", "udp:127.0.0.1:8111", KeyChoice::Result::kFound, {2}},
                      ChoiceCase{"number", "1", KeyChoice::Result::kFound, {0}},
                      ChoiceCase{"last_number", "3", KeyChoice::Result::kFound, {2}},
                      ChoiceCase{"ids_of_one_key", "1915:521f", KeyChoice::Result::kFound, {2}},
                      ChoiceCase{"serial", "A1B2", KeyChoice::Result::kFound, {0}},
                      ChoiceCase{
                          "ids_of_two_keys", "1209:F1D0", KeyChoice::Result::kAmbiguous, {0, 1}},
                      // "2" is the second key's number and the third key's serial.
                      ChoiceCase{"number_and_serial", "2", KeyChoice::Result::kAmbiguous, {1, 2}},
                      ChoiceCase{"number_past_the_end", "4", KeyChoice::Result::kNone, {}},
                      ChoiceCase{"number_zero", "0", KeyChoice::Result::kNone, {}},
                      ChoiceCase{"ids_of_no_key", "1209:0001", KeyChoice::Result::kNone, {}},
                      ChoiceCase{"ids_too_long", "01209:F1D0", KeyChoice::Result::kNone, {}},
                      ChoiceCase{"part_of_a_path", "hidraw0", KeyChoice::Result::kNone, {}},
                      // A key without a serial is not named by an empty one.
                      ChoiceCase{"empty", "", KeyChoice::Result::kNone, {}}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace tolvane::transport
