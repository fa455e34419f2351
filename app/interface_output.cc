/*
 * Renders the interfaces that enumeration found, either as an aligned text table or as a JSON
 * document. The text form first builds every row as strings, then finds each column's widest cell
 * in code points, then pads the cells and joins them with " | ". The JSON form writes one object
 * per interface by concatenation, gives a null reason when the open-error text is empty, and
 * closes with the schema version.
 */
#include "interface_output.h"

#include <algorithm>

#include "base/text.h"
#include "report/report_json.h"
#include "report/report_output.h"
#include "survey/no_key_diagnosis.h"

namespace tolvane::app {

using report::IdHex;
using report::JsonString;
using report::kJsonSchemaVersion;

namespace {

// Code points, as the report tables count them.
size_t Width(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" (C3 A9) counts as
    // one. A wide or combining character also counts as one.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

std::string FormatInterfacesText(const std::vector<transport::InterfaceState>& interfaces) {
  if (interfaces.empty()) return "No FIDO HID interface found.\n";
  std::vector<std::vector<std::string>> rows = {{"ID", "Product", "Path", "State", "Reason"}};
  for (const transport::InterfaceState& state : interfaces) {
    rows.push_back({survey::VendorProductText(state.vendorId, state.productId),
                    base::SanitizeUntrustedText(state.productName),
                    base::SanitizeUntrustedText(state.path), survey::InterfaceStateText(state),
                    survey::OpenErrorText(state.error)});
  }
  // The header row fixes the column count at five, and every data row pushes five cells, so
  // widths[c] stays in range.
  std::vector<size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // The pad is the column's widest cell minus this cell: widest 9 and "ID" gives 7 spaces
      // before " | ". The last column is never padded, and an empty Reason leaves a trailing " | "
      // that the loop below trims to "|".
      if (c + 1 < row.size()) line += std::string(widths[c] - Width(row[c]), ' ') + " | ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

std::string FormatInterfacesJson(const std::vector<transport::InterfaceState>& interfaces) {
  std::string out = "{\"interfaces\": [";
  for (size_t i = 0; i < interfaces.size(); ++i) {
    const transport::InterfaceState& state = interfaces[i];
    // The comma goes before every object but the first.
    if (i > 0) out += ", ";
    // An empty open-error text means the interface opened, so the field is written as null.
    const std::string reason = survey::OpenErrorText(state.error);
    // Each id goes out twice, as a decimal number and as IdHex text. Path and product name go
    // through JsonString.
    out += "{\"path\": " + JsonString(state.path) +
           ", \"vendorId\": " + std::to_string(state.vendorId) +
           ", \"productId\": " + std::to_string(state.productId) +
           ", \"vendorIdHex\": " + JsonString(IdHex(state.vendorId)) +
           ", \"productIdHex\": " + JsonString(IdHex(state.productId)) +
           ", \"productName\": " + JsonString(state.productName) +
           ", \"state\": " + JsonString(survey::InterfaceStateText(state)) +
           ", \"makersKey\": " + (state.makersKey ? "true" : "false") +
           ", \"reason\": " + (reason.empty() ? "null" : JsonString(reason)) + "}";
  }
  // The schema version follows the array.
  out += "], \"schemaVersion\": " + std::to_string(kJsonSchemaVersion) + "}\n";
  return out;
}

}  // namespace tolvane::app
