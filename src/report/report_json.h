#pragma once

#include <cstdint>
#include <string>

#include "model/window_state.h"

namespace tolvane::report {

// The version of the JSON the command line prints; docs/json.md describes it.
inline constexpr int kJsonSchemaVersion = 2;

// A USB vendor or product id as four upper-case hexadecimal digits, the same in every output.
std::string IdHex(uint32_t id);

// The typed members that follow "lists", "messages" and "files" in the report and fetch JSON:
// ", \"schemaVersion\": 2, \"key\": ..., \"applets\": ..., \"info\": ..., \"configuration\":
// ..., \"certificates\": ...". Built from the survey's and the fetches' values, never from the
// row texts, and valid UTF-8 whatever bytes the key or the environment handed over.
std::string TypedReportMembers(const model::WindowState& state);

}  // namespace tolvane::report
