#include "pin_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

namespace tolvane::app {
namespace {

// An unlinked in-memory file holding `bytes`, read from its start.
int FileWith(const std::string& bytes) {
  const int fd = ::memfd_create("pin", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string Text(const base::SecureBuffer& pin) {
  return {reinterpret_cast<const char*>(pin.data()), pin.size()};
}

TEST(PinInputTest, OneLineUpToTheCtapLimit) {
  const std::string longest(kMaxPinBytes, '7');
  std::string accents;  // 32 two-byte characters: short in characters, too long in bytes
  for (int i = 0; i < 32; ++i) accents += "\xC3\xA9";
  struct Case {
    std::string input;
    PinLine result;
    std::string pin;
  };
  const std::vector<Case> cases = {
      {"123456\n", PinLine::kRead, "123456"},
      {"123456\r\n", PinLine::kRead, "123456"},
      {"123456", PinLine::kRead, "123456"},  // the last line of a file may lack its newline
      {"1234\nnot the PIN\n", PinLine::kRead, "1234"},
      {"\n", PinLine::kRead, ""},  // empty is the caller's to refuse, with its own message
      {"", PinLine::kEndOfInput, ""},
      {longest + "\n", PinLine::kRead, longest},
      {longest + "\r\n", PinLine::kRead, longest},
      {longest, PinLine::kRead, longest},
      {longest + "8\n", PinLine::kTooLong, ""},
      {longest + "8", PinLine::kTooLong, ""},
      {longest + "89\r\n", PinLine::kTooLong, ""},
      {accents + "\n", PinLine::kTooLong, ""},
      {accents.substr(2) + "\n", PinLine::kRead, accents.substr(2)},
  };
  for (const auto& c : cases) {
    const int fd = FileWith(c.input);
    base::SecureBuffer pin(std::vector<uint8_t>{'o', 'l', 'd'});
    EXPECT_EQ(ReadPinLine(fd, &pin), c.result) << c.input;
    EXPECT_EQ(Text(pin), c.pin) << c.input;
    ::close(fd);
  }
}

TEST(PinInputTest, StopsReadingAnEndlessLineEarly) {
  const int fd = FileWith(std::string(1 << 20, '1'));
  base::SecureBuffer pin;
  EXPECT_EQ(ReadPinLine(fd, &pin), PinLine::kTooLong);
  EXPECT_TRUE(pin.empty());
  // No more than the longest PIN and its "\r\n" was taken from the megabyte.
  EXPECT_LE(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(kMaxPinBytes + 2));
  ::close(fd);
}

TEST(PinInputTest, ReadFailureAndSignalInterruptionLeaveNoPin) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  base::SecureBuffer pin(std::vector<uint8_t>{'1', '2'});
  EXPECT_EQ(ReadPinLine(pipeFds[1], &pin), PinLine::kReadFailed);  // the write end
  EXPECT_TRUE(pin.empty());

  // A signal that is pending when the wait starts interrupts it: blocked until ppoll unblocks it,
  // so nothing here depends on timing, and the empty pipe would otherwise wait for ever.
  struct sigaction note {};
  note.sa_handler = [](int) {};
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &note, &previous), 0);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigset_t waitMask;
  ASSERT_EQ(::sigprocmask(SIG_BLOCK, &blocked, &waitMask), 0);
  sigdelset(&waitMask, SIGUSR1);
  ::raise(SIGUSR1);
  pin.Assign(std::vector<uint8_t>{'1', '2'});
  EXPECT_EQ(ReadPinLine(pipeFds[0], &pin, &waitMask), PinLine::kInterrupted);
  EXPECT_TRUE(pin.empty());
  ::sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
  ::sigaction(SIGUSR1, &previous, nullptr);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST(PinInputTest, PinSourcesAreTerminalsPipesAndFiles) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int file = FileWith("123456\n");
  const int null = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);

  struct Case {
    const char* name;
    int fd;
    bool source;
  };
  const Case cases[] = {
      {"pipe", pipeFds[0], true},    {"file", file, true},       {"terminal", slave, true},
      {"socket", sockets[0], false}, {"/dev/null", null, false}, {"closed", 999, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPinSource(c.fd), c.source) << c.name;
  for (const int fd : {pipeFds[0], pipeFds[1], sockets[0], sockets[1], master, slave, file, null}) {
    ::close(fd);
  }
}

}  // namespace
}  // namespace tolvane::app
