/*
 * Holds the label tables for the product, model and customer codes of the configuration block and
 * looks codes up in them. The product and model tables are indexed by the code directly. The
 * customer table is searched for an exact code because its codes have gaps. Every lookup returns a
 * view of a string literal, so the text stays valid for the life of the program, and a code
 * without a label gives one of the two fallbacks.
 */
#include "config/config_labels.h"

#include <algorithm>

namespace tolvane::config {

const std::array<std::string_view, 10> ProductLabels{
    "Tolvane K10 ", "Tolvane K20 ",     "Tolvane K20 NFC ", "Tolvane Bio ",    "Tolvane Bio NFC ",
    "Tolvane K30 ", "Tolvane K30 NFC ", "Tolvane Mini ",    "Tolvane Mini C ", "Tolvane Card NFC ",
};

const std::array<std::string_view, 17> PrimaryModelLabels{
    "| TK-A01 ", "| TK-A02 ", "| TK-A03 ", "| TK-A04 ", "| TK-A05 ", "| TK-A06 ",
    "| TK-A07 ", "| TK-A08 ", "| TK-A09 ", "| TK-A10 ", "| TK-A11 ", "| TK-A12 ",
    "| TK-A13 ", "| TK-A14 ", "| TK-A15 ", "| TK-A16 ", "| TK-A17 ",
};

const std::array<std::string_view, 12> SecondaryModelLabels{
    "| TK-B01 ", "| TK-B02 ", "| TK-B03 ", "| TK-B04 ", "| TK-B05 ", "| TK-B06 ",
    "| TK-B07 ", "| TK-B08 ", "| TK-B09 ", "| TK-B10 ", "| TK-B11 ", "| TK-B12 ",
};

// Entries are matched by code, not by position, so code 7 sits at index 4.
const std::array<CustomerLabel, 5> CustomerLabels{{
    {0, "Tolvane standard edition "},
    {1, "Customer edition A "},
    {2, "Customer edition B "},
    {3, "Customer edition C "},
    {7, "Customer edition G "},
}};

namespace {

template <size_t N>
std::string_view Indexed(const std::array<std::string_view, N>& labels, uint8_t code,
                         std::string_view fallback) {
  // The size check keeps codes at or past the table's end out of the array; e.g. product code 10
  // gives the fallback.
  return code < labels.size() ? labels[code] : fallback;
}

}  // namespace

std::string_view ProductLabel(uint8_t code) {
  return Indexed(ProductLabels, code, kUnknownLabel);
}

std::string_view PrimaryModelLabel(uint8_t code) {
  return Indexed(PrimaryModelLabels, code, kUnknownModelLabel);
}

std::string_view SecondaryModelLabel(uint8_t code) {
  return Indexed(SecondaryModelLabels, code, kUnknownModelLabel);
}

std::string_view CustomerLabelOf(uint8_t code) {
  // A linear search over five entries; codes 4 to 6 have no entry and give the fallback.
  const auto it = std::find_if(CustomerLabels.begin(), CustomerLabels.end(),
                               [code](const CustomerLabel& c) { return c.code == code; });
  return it == CustomerLabels.end() ? kUnknownLabel : it->label;
}

}  // namespace tolvane::config
