#pragma once

#include <array>

#include "model/report_list.h"

namespace tolvane::model {

// The four report lists in the order of the window's tabs, with the tabs' captions. The window
// and the command line's reports both follow this table.
struct ReportTab {
  int listId;
  const char* caption;
};

inline constexpr std::array<ReportTab, 4> kReportTabs = {{
    {kHardwareListId, "Hardware info"},
    {kFido2ListId, "FIDO2 Certification"},
    {kU2fListId, "U2F Certification"},
    {kKeyInfoListId, "Security Key info"},
}};

}  // namespace tolvane::model
