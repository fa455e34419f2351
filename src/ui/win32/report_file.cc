/*
 * Writes a byte string as the whole of a file and, when a step fails, turns the Windows error code
 * into text and removes the partly written file.
 */
#include "ui/win32/report_file.h"

#include <algorithm>

#include "base/wide_text.h"
#include "ui/win32/win32_api.h"

namespace tolvane::ui::win32 {
namespace {

std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, hence the cast of the
  // pointer's address and the LocalFree below.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0 && text != nullptr) {
    message = base::WideToUtf8(std::wstring_view(text, length));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
      message.pop_back();
    }
  }
  if (text != nullptr) LocalFree(text);
  // With no system text the code alone is given: code 1234 gives "error 1234".
  if (message.empty()) message = "error " + std::to_string(code);
  return message;
}

}  // namespace

bool WriteWholeFile(const std::wstring& path, std::string_view bytes, std::string* why) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *why = SystemMessage(GetLastError());
    return false;
  }
  bool ok = true;
  while (ok && !bytes.empty()) {
    // Chunks of at most 1 MiB keep the DWORD cast exact: 3,000,000 bytes go as 1,048,576,
    // 1,048,576 and 902,848.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    // A write that reports zero bytes counts as a failure, so the loop cannot spin.
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
      *why = SystemMessage(GetLastError());
      ok = false;
      break;
    }
    bytes.remove_prefix(written);
  }
  // A failed close is reported only when every write succeeded, so the first reason is kept.
  if (!CloseHandle(file) && ok) {
    *why = SystemMessage(GetLastError());
    ok = false;
  }
  // CREATE_ALWAYS already replaced the old contents, so on failure no file is left at all.
  if (!ok) DeleteFileW(path.c_str());
  return ok;
}

}  // namespace tolvane::ui::win32
