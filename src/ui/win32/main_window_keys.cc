// The Key menu's section of present keys: one radio item per key the last survey found, the
// shown one checked. Choosing another surveys it on the worker, like every other command.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/wide_text.h"
#include "ui/key_selection.h"
#include "ui/win32/main_window.h"
#include "ui/win32/win32_api.h"
#include "ui/win32/win32_messages.h"

namespace tolvane::ui::win32 {
namespace {

// Refresh, a separator and the two fetches come first.
constexpr int kFixedKeyItems = 4;

}  // namespace

void MainWindow::ShowKeys() {
  std::vector<KeyEntry> keys;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    keys = jobKeys_;
  }
  if (keyMenu_ == nullptr || keys == menuKeys_) return;
  menuKeys_ = std::move(keys);
  while (GetMenuItemCount(keyMenu_) > kFixedKeyItems) {
    DeleteMenu(keyMenu_, kFixedKeyItems, MF_BYPOSITION);
  }
  // One key is listed too: the menu then says which key the lists are about, and where a
  // second one will show up.
  const size_t listed = std::min<size_t>(menuKeys_.size(), kKeyChoiceCount);
  if (listed == 0) return;
  AppendMenuW(keyMenu_, MF_SEPARATOR, 0, nullptr);
  for (size_t i = 0; i < listed; ++i) {
    const UINT id = kKeyChoiceFirstCommand + static_cast<UINT>(i);
    AppendMenuW(keyMenu_, MF_STRING, id,
                base::Utf8ToWide(KeyMenuItemText(i, menuKeys_[i].label)).c_str());
    if (menuKeys_[i].shown) {
      CheckMenuRadioItem(keyMenu_, kKeyChoiceFirstCommand,
                         kKeyChoiceFirstCommand + static_cast<UINT>(listed) - 1, id, MF_BYCOMMAND);
    }
  }
}

void MainWindow::EnableKeyChoices(HMENU menu) {
  if (menu != keyMenu_) return;
  const UINT state = Busy() ? MF_GRAYED : MF_ENABLED;
  for (size_t i = 0; i < menuKeys_.size() && i < kKeyChoiceCount; ++i) {
    EnableMenuItem(menu, kKeyChoiceFirstCommand + static_cast<UINT>(i), MF_BYCOMMAND | state);
  }
}

void MainWindow::ChooseKey(size_t index) {
  if (Busy() || shutDown_ || index >= menuKeys_.size() || menuKeys_[index].shown) return;
  RowCommand command;
  command.command = WindowCommand::kSelectKey;
  command.key = menuKeys_[index].identity;
  QueueCommand(command);
}

}  // namespace tolvane::ui::win32
