/*
 * Checks the code-to-label lookups. Each code inside a table must give that table's entry, and
 * codes outside it must give an "unknown " fallback. Every label must also keep the shape the
 * joined rows rely on: exactly one trailing blank, and a leading "| " for the model labels.
 */
#include "config/config_labels.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tolvane::config {
namespace {

// The product name row joins labels without separators: each must end with its own blank.
bool EndsWithOneBlank(std::string_view label) {
  // The size check keeps label[size - 2] in range. For example, "x " passes, while "x", " " and "x
  // " fail.
  return label.size() >= 2 && label.back() == ' ' && label[label.size() - 2] != ' ';
}

TEST(ConfigLabels, ProductLabelsByCode) {
  for (size_t code = 0; code < ProductLabels.size(); ++code) {
    EXPECT_EQ(ProductLabel(static_cast<uint8_t>(code)), ProductLabels[code]);
    EXPECT_TRUE(EndsWithOneBlank(ProductLabels[code])) << code;
  }
  // The test expects 10 and 0xFF to fall outside the product table and take the fallback.
  EXPECT_EQ(ProductLabel(10), "unknown ");
  EXPECT_EQ(ProductLabel(0xFF), "unknown ");
}

TEST(ConfigLabels, ModelLabelsByCode) {
  for (size_t code = 0; code < PrimaryModelLabels.size(); ++code) {
    EXPECT_EQ(PrimaryModelLabel(static_cast<uint8_t>(code)), PrimaryModelLabels[code]);
    EXPECT_TRUE(PrimaryModelLabels[code].starts_with("| ")) << code;
    EXPECT_TRUE(EndsWithOneBlank(PrimaryModelLabels[code])) << code;
  }
  for (size_t code = 0; code < SecondaryModelLabels.size(); ++code) {
    EXPECT_EQ(SecondaryModelLabel(static_cast<uint8_t>(code)), SecondaryModelLabels[code]);
    EXPECT_TRUE(SecondaryModelLabels[code].starts_with("| ")) << code;
    EXPECT_TRUE(EndsWithOneBlank(SecondaryModelLabels[code])) << code;
  }
  EXPECT_EQ(PrimaryModelLabel(17), "| unknown ");
  EXPECT_EQ(SecondaryModelLabel(12), "| unknown ");
  EXPECT_EQ(SecondaryModelLabel(0xFF), "| unknown ");
}

TEST(ConfigLabels, CustomerLabelsMatchExactCodes) {
  // Customer codes are not contiguous: 0 to 3 and 7 have labels, while 4 to 6, 8 and 0xFF fall
  // back.
  for (int code : {0, 1, 2, 3, 7}) {
    const std::string_view label = CustomerLabelOf(static_cast<uint8_t>(code));
    EXPECT_NE(label, "unknown ") << code;
    EXPECT_TRUE(EndsWithOneBlank(label)) << code;
  }
  EXPECT_EQ(CustomerLabelOf(0), "Tolvane standard edition ");
  for (int code : {4, 5, 6, 8, 0xFF}) {
    EXPECT_EQ(CustomerLabelOf(static_cast<uint8_t>(code)), "unknown ") << code;
  }
}

}  // namespace
}  // namespace tolvane::config
