/*
 * Holds shared helpers for the fuzz targets. Fail prints the broken invariant to stderr and
 * aborts. The UTF-8 and control-character tests back CheckListText's scan of every cell of a
 * report list. UsePrivateTempDir points TMPDIR at a fresh directory of the process, which is
 * emptied and removed at exit.
 */
#include "fuzz_checks.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tolvane::fuzz {

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz invariant failed: %s\n", what);
  std::abort();
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    uint32_t cp = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      cp = lead & 0x07;
    } else {
      return false;
    }
    // Every continuation byte must lie inside the text: E2 82 at the end gives i+2 == size and
    // fails.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = cp << 6 | (next & 0x3F);
    }
    // The minimum code point per length rejects overlong forms, so E0 80 80 decodes to 0, which is
    // below 0x800.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

bool HasControlCharacter(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080 to U+009F are C2 80 to C2 9F.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

void CheckListText(const model::ReportList& list) {
  for (const model::ReportList::Row& row : list.Snapshot()) {
    for (const std::string& cell : row) {
      Check(IsValidUtf8(cell), "a list cell is not UTF-8");
      Check(!HasControlCharacter(cell), "a list cell holds a control character");
    }
  }
}

namespace {

std::string& TempDir() {
  static std::string dir;
  return dir;
}

void RemoveTempDir() {
  const std::string& dir = TempDir();
  if (dir.empty()) return;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(d)) {
      const std::string name = entry->d_name;
      // Only entries directly inside are unlinked, so rmdir fails if a subdirectory remains.
      if (name != "." && name != "..") unlink((dir + "/" + name).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

}  // namespace

void UsePrivateTempDir() {
  // A second call keeps the first directory and registers no second exit handler.
  if (!TempDir().empty()) return;
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/tolvane-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot create a temporary directory");
  TempDir() = pattern;
  setenv("TMPDIR", pattern.c_str(), 1);
  std::atexit(RemoveTempDir);
}

}  // namespace tolvane::fuzz
