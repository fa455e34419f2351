#pragma once

#include "ui/win32/win32_api.h"

namespace tolvane::ui::win32 {

// Messages the worker thread and the prompts post to the main window: a call the window model
// left for the window's thread, a prompt's work, a change of the lists.
inline constexpr UINT kPostedCallMessage = WM_APP + 1;
inline constexpr UINT kGuiCallMessage = WM_APP + 4;
inline constexpr UINT kListsChangedMessage = WM_APP + 5;

// Control ids: the tab control and the four lists keep the classic ids (1001..1004 are the
// lists' model ids too); the status line and its Cancel button follow.
inline constexpr int kTabControlId = 1000;
inline constexpr int kStatusTextId = 1010;
inline constexpr int kCancelButtonId = 1011;
// The PIN dialog's edit field.
inline constexpr int kPinEditId = 1005;

// The system menu's About item.
inline constexpr UINT kAboutCommand = 0x0010;

// Menu commands.
inline constexpr UINT kSaveReportCommand = 40001;
inline constexpr UINT kCopyCommand = 40002;
inline constexpr UINT kExitCommand = 40003;
inline constexpr UINT kRefreshCommand = 40010;
inline constexpr UINT kFetchFido2Command = 40011;
inline constexpr UINT kFetchU2fCommand = 40012;
// The Key menu's present keys, one command each from the first; more keys are not listed.
inline constexpr UINT kKeyChoiceFirstCommand = 40100;
inline constexpr UINT kKeyChoiceCount = 100;

// The application icon in the program's resources.
inline constexpr int kAppIconId = 128;

}  // namespace tolvane::ui::win32
