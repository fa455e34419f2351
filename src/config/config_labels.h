#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tolvane::config {

// Names of our products and hardware models as coded in the configuration block. Every label
// ends with one blank, since the product name row joins them without separators.
extern const std::array<std::string_view, 10> ProductLabels;
extern const std::array<std::string_view, 17> PrimaryModelLabels;
extern const std::array<std::string_view, 12> SecondaryModelLabels;

struct CustomerLabel {
  uint8_t code;
  std::string_view label;
};
// Customer codes are sparse: the standard edition and the editions made for customers.
extern const std::array<CustomerLabel, 5> CustomerLabels;

inline constexpr std::string_view kUnknownLabel = "unknown ";
inline constexpr std::string_view kUnknownModelLabel = "| unknown ";

// Exact code matches; a code without a label gives the fallback.
std::string_view ProductLabel(uint8_t code);
std::string_view PrimaryModelLabel(uint8_t code);
std::string_view SecondaryModelLabel(uint8_t code);
std::string_view CustomerLabelOf(uint8_t code);

}  // namespace tolvane::config
