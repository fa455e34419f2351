#pragma once

#include <string>
#include <string_view>

namespace tolvane::ui::win32 {

// Writes `bytes` as the whole of the file at `path`, replacing it. False with the reason in
// `why` when any step failed (a short write, a full disk at close); a file left half written
// is removed.
bool WriteWholeFile(const std::wstring& path, std::string_view bytes, std::string* why);

}  // namespace tolvane::ui::win32
