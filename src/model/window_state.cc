/*
 * Builds the window's four report lists, each with its fixed control id and columns, and maps a
 * control id back to its list.
 */
#include "model/window_state.h"

namespace tolvane::model {

namespace {
// Widths are in tenths of the list's client width: Item takes 3 and Value 7.
std::vector<ReportColumn> ItemValueColumns() {
  return {{"Item", 3}, {"Value", 7}};
}
}  // namespace

WindowState::WindowState(Prompts& p, Shell& s, Clock& c)
    : hardwareList(kHardwareListId, ItemValueColumns()),
      fido2List(kFido2ListId, ItemValueColumns()),
      u2fList(kU2fListId, ItemValueColumns()),
      keyInfoList(kKeyInfoListId, {{"Tag", 1},
                                   {"Length", 1},
                                   {"Value", 2},
                                   {"Tag Definition", 2},
                                   {"Value Definition", 5}}),
      prompts(p),
      shell(s),
      clock(c) {}

// Any id other than the four list ids gives nullptr.
ReportList* WindowState::ListById(int id) {
  switch (id) {
    case kHardwareListId: return &hardwareList;
    case kFido2ListId: return &fido2List;
    case kU2fListId: return &u2fList;
    case kKeyInfoListId: return &keyInfoList;
    default: return nullptr;
  }
}

}  // namespace tolvane::model
