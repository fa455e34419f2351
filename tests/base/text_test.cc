#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tolvane::base {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

// The same bytes through both sanitizers: SanitizeUtf8 only repairs the encoding, while
// SanitizeUntrustedText also makes every control character visible.
struct SanitizeCase {
  const char* name;
  std::string input;
  std::string utf8;       // SanitizeUtf8
  std::string untrusted;  // SanitizeUntrustedText
};

TEST(SanitizeTextTest, RepairsUtf8AndEscapesControlCharacters) {
  const SanitizeCase kCases[] = {
      {"plain ASCII", "Security Key 5", "Security Key 5", "Security Key 5"},
      {"non-ASCII letters", "Nyckel \xC3\xA5\xC3\xA4\xC3\xB6 \xF0\x9F\x94\x91",
       "Nyckel \xC3\xA5\xC3\xA4\xC3\xB6 \xF0\x9F\x94\x91",
       "Nyckel \xC3\xA5\xC3\xA4\xC3\xB6 \xF0\x9F\x94\x91"},
      // A window title set through OSC, ended by BEL.
      {"terminal title", "Key\x1B]0;owned\x07", "Key\x1B]0;owned\x07", "Key\\x1b]0;owned\\x07"},
      {"clear screen and colour", "\x1B[2J\x1B[31mred", "\x1B[2J\x1B[31mred",
       "\\x1b[2J\\x1b[31mred"},
      // A line break would forge a row of its own in the terminal's table.
      {"line breaks and tab", "a\r\nb\tc", "a\r\nb\tc", "a\\x0d\\x0ab\\x09c"},
      {"lowest C0 above NUL and the last", "\x01\x1F", "\x01\x1F", "\\x01\\x1f"},
      {"space and tilde are no controls", " ~", " ~", " ~"},
      {"DEL", "a\x7F", "a\x7F", "a\\x7f"},
      // C1 as UTF-8: U+0080, U+009B (CSI) and U+009F; U+00A0 is the first character after them.
      {"C1 controls", "\xC2\x80\xC2\x9B\xC2\x9F", "\xC2\x80\xC2\x9B\xC2\x9F", "\\x80\\x9b\\x9f"},
      {"no-break space is shown", "\xC2\xA0", "\xC2\xA0", "\xC2\xA0"},
      // A lone 9B byte is no UTF-8: it is replaced, never passed on as an 8-bit CSI.
      {"8-bit CSI byte",
       "\x9B"
       "2J",
       kReplacement + "2J", kReplacement + "2J"},
      {"a backslash stays as it is", "a\\x1b", "a\\x1b", "a\\x1b"},
      {"NUL ends the text", std::string("ab\0\x1B[2J", 7), "ab", "ab"},
      {"overlong slash", "\xC0\xAF", kReplacement + kReplacement, kReplacement + kReplacement},
      {"overlong ESC", "\xC0\x9B", kReplacement + kReplacement, kReplacement + kReplacement},
      {"surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement,
       kReplacement + kReplacement + kReplacement},
      {"past U+10FFFF", "\xF4\x90\x80\x80",
       kReplacement + kReplacement + kReplacement + kReplacement,
       kReplacement + kReplacement + kReplacement + kReplacement},
      {"truncated sequence then ESC", "\xE2\x82\x1B", kReplacement + kReplacement + "\x1B",
       kReplacement + kReplacement + "\\x1b"},
      // A right-to-left override shows "Key cer.exe" as "Key exe.rec"; it, the other
      // embeddings and overrides (U+202A-U+202E) and the isolates (U+2066-U+2069) are escaped.
      {"right-to-left override",
       "Key \xE2\x80\xAE"
       "cer.exe",
       "Key \xE2\x80\xAE"
       "cer.exe",
       "Key \\u202e"
       "cer.exe"},
      {"embeddings, overrides, isolates", "\xE2\x80\xAA\xE2\x80\xAC\xE2\x81\xA6\xE2\x81\xA9",
       "\xE2\x80\xAA\xE2\x80\xAC\xE2\x81\xA6\xE2\x81\xA9", "\\u202a\\u202c\\u2066\\u2069"},
      {"marks, separators, invisibles",
       "\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xA8\xE2\x80\x8B\xEF\xBB\xBF\xEF\xBF\xBB",
       "\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xA8\xE2\x80\x8B\xEF\xBB\xBF\xEF\xBF\xBB",
       "\\u061c\\u200e\\u200f\\u2028\\u200b\\ufeff\\ufffb"},
      // The joiners spell Persian, Indic scripts and emoji sequences, and move nothing.
      {"joiners stay", "\xE2\x80\x8C\xE2\x80\x8D", "\xE2\x80\x8C\xE2\x80\x8D",
       "\xE2\x80\x8C\xE2\x80\x8D"},
      {"neighbours stay", "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xB0",
       "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xB0", "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xB0"},
  };
  for (const SanitizeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SanitizeUtf8(c.input), c.utf8);
    EXPECT_EQ(SanitizeUntrustedText(c.input), c.untrusted);
    // Sanitised text goes through again unchanged, so that a layer that sanitises once more
    // cannot double the escapes.
    EXPECT_EQ(SanitizeUntrustedText(c.untrusted), c.untrusted);
  }
}

TEST(SanitizeTextTest, CodePointsFromOtherEncodings) {
  const struct {
    uint32_t codePoint;
    std::string shown;
  } kCases[] = {
      {0x1B, "\\x1b"},
      {0x07, "\\x07"},
      {0x7F, "\\x7f"},
      {0x9B, "\\x9b"},
      {0x41, "A"},
      {0xA0, "\xC2\xA0"},
      {0x41A, "\xD0\x9A"},
      {0xD800, kReplacement},
      {0x1F511, "\xF0\x9F\x94\x91"},
      {0x110000, kReplacement},
      {0x202E, "\\u202e"},
      {0x2066, "\\u2066"},
      {0xFEFF, "\\ufeff"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.codePoint);
    std::string out = "x";
    AppendUntrustedCodePoint(out, c.codePoint);
    EXPECT_EQ(out, "x" + c.shown);
  }
}

}  // namespace
}  // namespace tolvane::base
