#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "model/window_state.h"
#include "report/recorded_message.h"
#include "transport/hid_device_list.h"

namespace tolvane::report {

// The four lists, one block per tab with aligned columns.
std::string FormatListsText(model::WindowState& state);
// {"lists": {...}, "messages": [...]} plus "files" when `files` is given, then the typed members
// of TypedReportMembers.
std::string FormatListsJson(model::WindowState& state, const std::vector<RecordedMessage>& messages,
                            const std::vector<std::string>* files);

std::string FormatDevicesText(const std::vector<transport::DeviceRecord>& records);
std::string FormatDevicesJson(const std::vector<transport::DeviceRecord>& records);

// `text` as a JSON string literal that is always valid UTF-8: invalid sequences (a path under a
// $TMPDIR that is no UTF-8, say) become U+FFFD, and control characters are \u escapes.
std::string JsonString(const std::string& text);

}  // namespace tolvane::report
