// The Key menu's section of present keys: one radio item per key the last survey found, the
// shown one checked. Choosing one is the model's (OnCommand hands it the item's index).

#include <algorithm>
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

void MainWindow::ShowKeyChoices(const std::vector<KeyEntry>& keys) {
  if (keyMenu_ == nullptr) return;
  while (GetMenuItemCount(keyMenu_) > kFixedKeyItems) {
    DeleteMenu(keyMenu_, kFixedKeyItems, MF_BYPOSITION);
  }
  // One key is listed too: the menu then says which key the lists are about, and where a
  // second one will show up.
  const size_t listed = std::min<size_t>(keys.size(), kKeyChoiceCount);
  if (listed == 0) return;
  AppendMenuW(keyMenu_, MF_SEPARATOR, 0, nullptr);
  for (size_t i = 0; i < listed; ++i) {
    const UINT id = kKeyChoiceFirstCommand + static_cast<UINT>(i);
    AppendMenuW(keyMenu_, MF_STRING, id,
                base::Utf8ToWide(KeyMenuItemText(i, keys[i].label)).c_str());
    if (keys[i].shown) {
      CheckMenuRadioItem(keyMenu_, kKeyChoiceFirstCommand,
                         kKeyChoiceFirstCommand + static_cast<UINT>(listed) - 1, id, MF_BYCOMMAND);
    }
  }
}

}  // namespace tolvane::ui::win32
