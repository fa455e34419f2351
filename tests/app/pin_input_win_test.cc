#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pin_input.h"

namespace tolvane::app {
namespace {

std::string Text(const base::SecureBuffer& pin) {
  return {reinterpret_cast<const char*>(pin.data()), pin.size()};
}

// A pipe whose write end has `bytes` and is closed: what `echo PIN | tolvane --pin-stdin` gives.
int PipeWith(const std::string& bytes) {
  int ends[2] = {-1, -1};
  EXPECT_EQ(_pipe(ends, 4096, _O_BINARY), 0);
  EXPECT_EQ(_write(ends[1], bytes.data(), static_cast<unsigned>(bytes.size())),
            static_cast<int>(bytes.size()));
  _close(ends[1]);
  return ends[0];
}

TEST(PinInputWinTest, ReadsALineFromAPipeWithOrWithoutCarriageReturn) {
  const struct {
    std::string input;
    PinLine result;
    std::string pin;
  } kCases[] = {
      {"123456\r\n", PinLine::kRead, "123456"},
      {"123456\n", PinLine::kRead, "123456"},
      {"p\xC3\xA4ss\r\nrest", PinLine::kRead, "p\xC3\xA4ss"},
      // Ctrl+Z is a byte like any other on a binary descriptor, not the end of the input.
      {"ab\x1A"
       "cd\n",
       PinLine::kRead,
       "ab\x1A"
       "cd"},
      {"", PinLine::kEndOfInput, ""},
      {std::string(64, '1') + "\n", PinLine::kTooLong, ""},
  };
  for (const auto& c : kCases) {
    const int fd = PipeWith(c.input);
    base::SecureBuffer pin;
    EXPECT_EQ(ReadPinLine(fd, &pin), c.result) << c.input;
    EXPECT_EQ(Text(pin), c.pin) << c.input;
    _close(fd);
  }
}

// A pipe or a file is how a PIN is handed over; the NUL device is not, though the C runtime
// calls it a character device just as it does a console.
TEST(PinInputWinTest, PipesAndFilesAreSourcesTheNulDeviceIsNot) {
  const int pipe = PipeWith("1\n");
  EXPECT_TRUE(IsPinSource(pipe));
  _close(pipe);

  const auto path = std::filesystem::temp_directory_path() / "tolvane-pin-source";
  std::ofstream(path) << "1\n";
  const int file = _wopen(path.wstring().c_str(), _O_RDONLY | _O_BINARY);
  ASSERT_GE(file, 0);
  EXPECT_TRUE(IsPinSource(file));
  _close(file);
  std::filesystem::remove(path);

  const int nul = _open("NUL", _O_RDONLY | _O_BINARY);
  ASSERT_GE(nul, 0);
  EXPECT_FALSE(IsPinSource(nul));
  _close(nul);
  EXPECT_FALSE(IsPinSource(-1));
}

}  // namespace
}  // namespace tolvane::app
