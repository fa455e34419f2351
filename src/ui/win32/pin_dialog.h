#pragma once

#include "base/secure_buffer.h"
#include "ui/win32/win32_api.h"

namespace tolvane::ui::win32 {

// The PIN box, modal to `owner`: "PIN:", a masked edit field (1005), OK (default, also Enter)
// and Cancel (also Escape). True on OK, the typed PIN in `pin` as UTF-8; on Cancel `pin` is
// wiped. The typed text is wiped from every buffer the dialog reads it through, and the field
// is cleared before the box closes.
bool AskPinInDialog(HINSTANCE instance, HWND owner, base::SecureBuffer* pin);

}  // namespace tolvane::ui::win32
