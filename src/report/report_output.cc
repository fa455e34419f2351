/*
 * Renders the report's lists and the discovered HID devices either as aligned text tables or as
 * JSON. Text output goes through FormatTable, which sizes each column by its widest cell counted
 * in code points. JSON output builds every string literal through JsonString, which makes each
 * NUL-separated run valid UTF-8 and then escapes it. Both list renderers walk the tabs in the
 * order of model::kReportTabs and read each list through Snapshot, so the two formats show the
 * same lists in the same order.
 */
#include "report/report_output.h"

#include <algorithm>
#include <string_view>

#include "base/text.h"
#include "model/report_tabs.h"
#include "report/report_json.h"

namespace tolvane::report {

namespace {

// A tab's caption paired with its list inside the WindowState; the pointer borrows from that state
// and is valid only while the state lives.
struct Tab {
  const char* caption;
  model::ReportList* list;
};

std::vector<Tab> TabsInOrder(model::WindowState& state) {
  std::vector<Tab> tabs;
  for (const model::ReportTab& tab : model::kReportTabs) {
    tabs.push_back({tab.caption, state.ListById(tab.listId)});
  }
  return tabs;
}

// Code points, a fair stand-in for the width of a terminal cell run.
size_t DisplayWidth(const std::string& text) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives one per code
  // point: "é", bytes C3 A9, counts as 1. Wide and combining characters get no special weight.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

void AppendPadded(std::string* out, const std::string& text, size_t width) {
  out->append(text);
  // Pads up to the column width. The min keeps the pad count from wrapping below zero when the
  // text is already wider than the column.
  out->append(width - std::min(width, DisplayWidth(text)), ' ');
}

std::string FormatTable(const std::vector<std::string>& header,
                        const std::vector<model::ReportList::Row>& rows) {
  // Each column is as wide as its widest cell, measured over the header and every row.
  std::vector<size_t> widths(header.size(), 0);
  for (size_t c = 0; c < header.size(); ++c) widths[c] = DisplayWidth(header[c]);
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size() && c < widths.size(); ++c) {
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
  }
  std::string out;
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (size_t c = 0; c < cells.size(); ++c) {
      // The last cell is neither padded nor followed by " | ", so no padding trails the final
      // column.
      if (c + 1 == cells.size()) {
        text.append(cells[c]);
      } else {
        AppendPadded(&text, cells[c], widths[c]);
        text.append(" | ");
      }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Trailing spaces were trimmed just above. A row whose last cell is empty therefore ends in "a
    // |" rather than "a | ".
    out.append(text).append("\n");
  };
  line(header);
  for (const auto& row : rows) line(row);
  return out;
}

// `text` is valid UTF-8. Besides what JSON requires (quote, backslash, C0), DEL, the C1
// controls and the hidden format characters (base::IsHiddenFormatCharacter) are written as \u
// escapes too, so that the output is inert when read on a terminal.
void AppendJsonEscaped(std::string* out, std::string_view text) {
  // Walks the bytes once. Multi-byte sequences are decoded only to decide whether they need
  // escaping; otherwise their bytes are copied unchanged.
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      case '\t': *out += "\\t"; break;
      default:
        if (c < 0x80) {
          if (c < 0x20 || c == 0x7F) {
            *out += base::Format("\\u%04x", c);
          } else {
            out->push_back(static_cast<char>(c));
          }
          break;
        }
        // `text` is valid UTF-8: a lead byte and its continuation bytes.
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        // The lead byte's masked bits start the code point, and each continuation byte adds six
        // bits. For example, C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        uint32_t codePoint = c & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
        // The bound on i + k stops a sequence that is cut short at the end of the text from
        // reading past the end.
        for (size_t k = 1; k < length && i + k < text.size(); ++k) {
          codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        // C1 controls, and the format characters that would reorder or hide text wherever the
        // JSON is shown, travel as escapes, like the C0 controls.
        if (base::IsControlCharacter(codePoint) || base::IsHiddenFormatCharacter(codePoint)) {
          *out += base::Format("\\u%04x", static_cast<unsigned>(codePoint));
        } else {
          // The min keeps the copied bytes within the text when the sequence is truncated.
          out->append(text.substr(i, std::min(length, text.size() - i)));
        }
        // Skips the continuation bytes just consumed, so the loop's ++i lands on the next lead
        // byte.
        i += length - 1;
    }
  }
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // Each run between NULs is made valid UTF-8 on its own, so that a NUL is escaped rather than
  // ending the string.
  const std::string_view all(text);
  size_t start = 0;
  for (;;) {
    const size_t nul = all.find('\0', start);
    // Each run goes through base::SanitizeUtf8 before escaping, because AppendJsonEscaped reads
    // lead bytes as if the text were well formed.
    AppendJsonEscaped(&out, base::SanitizeUtf8(all.substr(start, nul - start)));
    if (nul == std::string_view::npos) break;
    out += "\\u0000";
    start = nul + 1;
  }
  out += "\"";
  return out;
}

std::string FormatListsText(model::WindowState& state) {
  std::string out;
  for (const Tab& tab : TabsInOrder(state)) {
    const std::string title = std::string(tab.caption);
    // The underline has one '=' per byte of the caption, which matches its visible width only for
    // ASCII captions.
    out += title + "\n" + std::string(title.size(), '=') + "\n";
    std::vector<std::string> header;
    for (const auto& column : tab.list->columns()) header.push_back(column.title);
    // The snapshot is taken once and serves both the empty test and the table.
    const auto rows = tab.list->Snapshot();
    if (rows.empty()) {
      out += "(empty)\n";
    } else {
      out += FormatTable(header, rows);
    }
    out += "\n";
  }
  return out;
}

std::string FormatListsJson(model::WindowState& state, const std::vector<RecordedMessage>& messages,
                            const std::vector<std::string>* files) {
  std::string out = "{\"lists\": {";
  bool firstList = true;
  for (const Tab& tab : TabsInOrder(state)) {
    if (!firstList) out += ", ";
    firstList = false;
    // Each list is keyed by its numeric id written as a JSON string, e.g. "3": [...], and each row
    // is an array of cell strings in column order.
    out += "\"" + std::to_string(tab.list->id()) + "\": [";
    bool firstRow = true;
    for (const auto& row : tab.list->Snapshot()) {
      if (!firstRow) out += ", ";
      firstRow = false;
      out += "[";
      for (size_t c = 0; c < row.size(); ++c) {
        if (c > 0) out += ", ";
        out += JsonString(row[c]);
      }
      out += "]";
    }
    out += "]";
  }
  out += "}, \"messages\": [";
  for (size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) out += ", ";
    out += "{\"kind\": " + JsonString(messages[i].kind) +
           ", \"text\": " + JsonString(messages[i].text) + "}";
  }
  out += "]";
  // A null `files` leaves out the "files" member altogether, while an empty vector writes "files":
  // [].
  if (files != nullptr) {
    out += ", \"files\": [";
    for (size_t i = 0; i < files->size(); ++i) {
      if (i > 0) out += ", ";
      out += JsonString((*files)[i]);
    }
    out += "]";
  }
  // TypedReportMembers supplies its own leading ", ", so it goes straight after the last member
  // and before the closing brace.
  out += TypedReportMembers(state);
  out += "}\n";
  return out;
}

std::string FormatDevicesText(const std::vector<transport::DeviceRecord>& records) {
  if (records.empty()) return "No accepted HID interface found.\n";
  // The serial column only where a port reports one: most keys' FIDO interfaces do not.
  const bool serials =
      std::any_of(records.begin(), records.end(),
                  [](const transport::DeviceRecord& r) { return !r.serial.empty(); });
  std::vector<model::ReportList::Row> rows;
  for (size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    // Numbered from 1, as --device N takes them.
    rows.push_back({std::to_string(i + 1), r.path, base::Format("%04X", r.vendorId),
                    base::Format("%04X", r.productId), r.productName, r.versionText,
                    base::Format("%04X", r.usagePage), base::Format("%04X", r.usage)});
    // Once any record has a serial, every row gets a serial cell, left empty where a record has
    // none, so the rows and the header keep the same number of columns.
    if (serials) rows.back().push_back(r.serial);
  }
  std::vector<std::string> header = {"Key",     "Path",    "VID",        "PID",
                                     "Product", "Version", "Usage page", "Usage"};
  if (serials) header.push_back("Serial");
  return FormatTable(header, rows);
}

std::string FormatDevicesJson(const std::vector<transport::DeviceRecord>& records) {
  std::string out = "{\"devices\": [";
  for (size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    if (i > 0) out += ", ";
    // The ids are written both as JSON numbers and as the four-digit hex strings from IdHex. An
    // empty serial is written as null rather than "".
    out += "{\"number\": " + std::to_string(i + 1) + ", \"path\": " + JsonString(r.path) +
           ", \"vendorId\": " + std::to_string(r.vendorId) +
           ", \"productId\": " + std::to_string(r.productId) +
           ", \"productName\": " + JsonString(r.productName) +
           ", \"version\": " + JsonString(r.versionText) +
           ", \"usagePage\": " + std::to_string(r.usagePage) +
           ", \"usage\": " + std::to_string(r.usage) +
           ", \"vendorIdHex\": " + JsonString(IdHex(r.vendorId)) +
           ", \"productIdHex\": " + JsonString(IdHex(r.productId)) +
           ", \"serial\": " + (r.serial.empty() ? std::string("null") : JsonString(r.serial)) + "}";
  }
  out += "], \"schemaVersion\": " + std::to_string(kJsonSchemaVersion) + "}\n";
  return out;
}

}  // namespace tolvane::report
