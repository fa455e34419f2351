#pragma once

#include <string>

namespace tolvane::ui {

// The menu bar's menus, in the order a window shows those it has.
enum class Menu { kFile, kEdit, kKey, kView, kHelp };

// The commands the windows' menus offer. Each window shows the ones it has: the Qt window quits
// with Ctrl+Q and copies from its lists, the Windows one exits and copies from the Edit menu.
enum class MenuCommand {
  kSaveReport,
  kSaveCertificate,
  kLoadMetadata,
  kUpdateMetadata,
  kQuit,
  kExit,
  kCopy,
  kRefresh,
  kFetchFido2,
  kFetchU2f,
  // One of the Key menu's present keys; their texts come from KeyMenuItemText.
  kChooseKey,
  kEveryMaker,
  kSaveDiagnostics,
  kRecord,
  kAbout,
};

// A key that triggers a command: Ctrl with a letter, or a function key alone.
struct Shortcut {
  bool ctrl = false;
  char letter = 0;      // 'A'..'Z', or 0
  int functionKey = 0;  // 1..12 for F1..F12, or 0
};

struct MenuItem {
  MenuCommand command;
  // A stable name views may tag their items with ("saveReport").
  const char* name;
  // UTF-8, with its & mnemonic. A trailing "…" says the command asks something before it acts.
  const char* label;
  Shortcut shortcut;
  // It reads the lists or reaches the key, so it waits while a job runs: off until it ends.
  bool idleOnly;
};

const char* MenuTitle(Menu menu);
const MenuItem& MenuItemOf(MenuCommand command);
// "Ctrl+S", "F5"; empty for no shortcut.
std::string ShortcutText(const Shortcut& shortcut);

}  // namespace tolvane::ui
