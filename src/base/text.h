#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace tolvane::base {

// "%02X" per byte, no separators.
std::string HexUpper(std::span<const uint8_t> bytes);
// "%02X " per byte: each byte followed by a blank, as in the certificate and configuration rows.
std::string HexUpperSpaced(std::span<const uint8_t> bytes);

// Appends one code point as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, uint32_t codePoint);

// mingw-w64 checks formats against the C library it prints with (its own, which knows %zu).
#ifdef __MINGW_PRINTF_FORMAT
#define TOLVANE_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define TOLVANE_PRINTF_FORMAT printf
#endif

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(TOLVANE_PRINTF_FORMAT, 1, 2)));

// Bytes made valid UTF-8: valid sequences pass unchanged, every invalid one becomes U+FFFD, and
// NUL ends the text. Control characters are kept; for text that is shown, use
// SanitizeUntrustedText.
std::string SanitizeUtf8(std::string_view bytes);

// True for the code points a terminal may act on rather than show: C0 (U+0000-U+001F), DEL
// (U+007F) and C1 (U+0080-U+009F).
bool IsControlCharacter(uint32_t codePoint);

// True for the invisible format characters that change what a reader sees around them without
// showing themselves: the bidirectional controls (U+061C, U+200E, U+200F, U+202A-U+202E and the
// isolates U+2066-U+2069), which reorder the text that follows (a right-to-left override makes
// "cer.exe" of "exe.rec"), the line and paragraph separators U+2028 and U+2029, and the
// invisible U+200B, U+2060-U+206F, U+FEFF and U+FFF9-U+FFFB. The joiners U+200C and U+200D stay
// text: Persian, the Indic scripts and emoji sequences are spelt with them, and they move
// nothing.
bool IsHiddenFormatCharacter(uint32_t codePoint);

// Appends one code point of untrusted text: a control character as its visible escape "\xHH"
// (two lower-case hexadecimal digits of the code point), a hidden format character as "\uHHHH",
// anything else as AppendUtf8 does.
void AppendUntrustedCodePoint(std::string& out, uint32_t codePoint);

// Text from a key or from the environment, made fit to show anywhere (terminal, window cells,
// tooltips, trace): SanitizeUtf8, then every control character written as "\xHH" and every
// hidden format character as "\uHHHH". ESC, BEL, a line break, a C1 CSI or a right-to-left
// override can then neither drive a terminal, nor forge a row, nor reorder what is read. The
// escape is for the eye, not a reversible encoding: a backslash from the key is left as it is.
std::string SanitizeUntrustedText(std::string_view bytes);

}  // namespace tolvane::base
