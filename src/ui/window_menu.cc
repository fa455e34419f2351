/*
 * Holds one fixed table of menu items, each with a stable name, a UTF-8 label with its mnemonic, a
 * shortcut and whether it waits for idle, and answers lookups into it. MenuItemOf indexes that
 * table by the command's enum value, so a compile-time check requires exactly one entry per
 * MenuCommand, in its order. ShortcutText gives the text a menu shows beside a label.
 */
#include "ui/window_menu.h"

#include <array>

namespace tolvane::ui {
namespace {

// Neither a Ctrl letter nor a function key; ShortcutText gives empty text for it.
constexpr Shortcut kNoKeys{};
constexpr Shortcut Ctrl(char letter) {
  return {true, letter, 0};
}
// Function(5) is F5, with letter 0 and ctrl false.
constexpr Shortcut Function(int number) {
  return {false, 0, number};
}

// In MenuCommand's order.
constexpr std::array kItems = {
    MenuItem{MenuCommand::kSaveReport, "saveReport", "&Save report\xE2\x80\xA6", Ctrl('S'), true},
    MenuItem{MenuCommand::kSaveCertificate, "saveCertificate", "Save &certificate\xE2\x80\xA6",
             kNoKeys, true},
    MenuItem{MenuCommand::kLoadMetadata, "loadMetadata", "Load FIDO &metadata\xE2\x80\xA6", kNoKeys,
             true},
    MenuItem{MenuCommand::kUpdateMetadata, "updateMetadata", "&Update FIDO metadata", kNoKeys,
             true},
    MenuItem{MenuCommand::kQuit, "quit", "&Quit", Ctrl('Q'), false},
    MenuItem{MenuCommand::kExit, "exit", "E&xit", kNoKeys, false},
    MenuItem{MenuCommand::kCopy, "copy", "&Copy", Ctrl('C'), false},
    MenuItem{MenuCommand::kRefresh, "refresh", "&Refresh", Function(5), true},
    MenuItem{MenuCommand::kFetchFido2, "fetchFido2", "Fetch &FIDO2 certificates", kNoKeys, true},
    MenuItem{MenuCommand::kFetchU2f, "fetchU2f", "Fetch &U2F certificates", kNoKeys, true},
    MenuItem{MenuCommand::kChooseKey, "keyChoice", "", kNoKeys, true},
    // Its change is queued behind the running job, so it may be chosen at any time.
    MenuItem{MenuCommand::kEveryMaker, "everyMaker", "Keys of every &maker", kNoKeys, false},
    MenuItem{MenuCommand::kSaveDiagnostics, "diagnostics", "Save &diagnostics\xE2\x80\xA6", kNoKeys,
             true},
    MenuItem{MenuCommand::kRecord, "record", "&Record a session to\xE2\x80\xA6", kNoKeys, true},
    MenuItem{MenuCommand::kAbout, "about", "&About Tolvane...", kNoKeys, false},
};

// Each entry's command must equal its index and the count must be kAbout + 1, so a missing,
// duplicated or reordered item fails to compile instead of making MenuItemOf return the wrong
// item.
constexpr bool InCommandOrder() {
  for (size_t i = 0; i < kItems.size(); ++i) {
    if (static_cast<size_t>(kItems[i].command) != i) return false;
  }
  return kItems.size() == static_cast<size_t>(MenuCommand::kAbout) + 1;
}
static_assert(InCommandOrder(), "one item per command, in MenuCommand's order");

}  // namespace

const char* MenuTitle(Menu menu) {
  switch (menu) {
    case Menu::kFile: return "&File";
    case Menu::kEdit: return "&Edit";
    case Menu::kKey: return "&Key";
    case Menu::kView: return "&View";
    case Menu::kHelp: return "&Help";
  }
  // Reached only for a value outside the enum, such as a cast integer.
  return "";
}

// Unchecked index, valid for every enumerator because of the static_assert above.
const MenuItem& MenuItemOf(MenuCommand command) {
  return kItems[static_cast<size_t>(command)];
}

std::string ShortcutText(const Shortcut& shortcut) {
  // A function key takes precedence: {false, 0, 5} gives "F5", {true, 'S', 0} gives "Ctrl+S", and
  // a letter without ctrl gives the letter alone.
  if (shortcut.functionKey > 0) return "F" + std::to_string(shortcut.functionKey);
  if (shortcut.letter == 0) return {};
  return std::string(shortcut.ctrl ? "Ctrl+" : "") + shortcut.letter;
}

}  // namespace tolvane::ui
