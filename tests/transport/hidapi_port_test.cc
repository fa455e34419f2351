#include "transport/hidapi_port.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#include <fstream>
#endif

namespace tolvane::transport {
namespace {

struct WideCase {
  std::wstring input;
  std::string expected;
};

class WideToUtf8Test : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideToUtf8Test, ConvertsProductStrings) {
  EXPECT_EQ(WideToUtf8(GetParam().input.c_str()), GetParam().expected);
}

std::wstring Wide(std::initializer_list<uint32_t> units) {
  std::wstring text;
  for (uint32_t u : units) text.push_back(static_cast<wchar_t>(u));
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Strings, WideToUtf8Test,
    ::testing::Values(WideCase{L"", ""}, WideCase{L"FIDO Key", "FIDO Key"},
                      WideCase{Wide({'S', 0xFC, 'k'}), "S\xC3\xBCk"},
                      WideCase{Wide({0x20AC}), "\xE2\x82\xAC"},
                      // Above U+FFFF: one wchar_t here, a surrogate pair on Windows.
                      WideCase{sizeof(wchar_t) == 4 ? Wide({0x1F511}) : Wide({0xD83D, 0xDD11}),
                               "\xF0\x9F\x94\x91"},
                      WideCase{Wide({'a', 0xD800, 'b'}),
                               "a\xEF\xBF\xBD"
                               "b"}));

TEST(WideToUtf8, NullIsEmpty) {
  EXPECT_EQ(WideToUtf8(nullptr), "");
}

#ifdef _WIN32
// The port asks for read-write access itself before hidapi (which would settle for a handle
// that can neither read nor write): a refusal is told as what the system said. Files stand in for
// device interfaces, whose refusals come through the same CreateFileW.
TEST(HidapiPortOpen, RefusedOpenTellsTheSystemsReason) {
  const auto dir = std::filesystem::temp_directory_path();
  const std::string held = (dir / "tolvane-hid-held").string();
  std::ofstream(held) << "x";
  // Opened by someone else with no sharing at all: busy.
  const HANDLE holder =
      CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  HidapiPort port;
  const struct {
    std::string path;
    int error;
  } kCases[] = {
      {"\\\\?\\hid#vid_1209&pid_0000#nothing#{4d1e55b2-f16f-11cf-88cb-001111000030}", ENODEV},
      // A directory opened as a file is refused with ERROR_ACCESS_DENIED, the error an
      // unelevated open of a FIDO interface gets.
      {dir.string(), EACCES},
      {held, EBUSY},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(port.Open(c.path, OpenMode::kRead), kInvalidHandle);
    EXPECT_EQ(port.LastOpenError(), c.error);
  }
  CloseHandle(holder);
  std::filesystem::remove(held);
}
#else
// hidapi only says that an open failed; the port finds the system's reason on the node itself.
TEST(HidapiPortOpen, RefusedOpenTellsTheSystemsReason) {
  HidapiPort port;
  const struct {
    const char* path;
    int error;
  } kCases[] = {
      {"/nonexistent/hidraw9", ENOENT},
      {"/", EISDIR},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(port.Open(c.path, OpenMode::kRead), kInvalidHandle);
    EXPECT_EQ(port.LastOpenError(), c.error);
  }
}
#endif

}  // namespace
}  // namespace tolvane::transport
