#include "base/file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/unique_fd.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvane::base {
namespace {

// A fresh directory of our own under the system's temporary directory, removed afterwards.
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    const auto path = std::filesystem::temp_directory_path() /
                      ("tolvane-fs-" + std::to_string(random()) + std::to_string(random()));
    dir_ = path.string();
    ASSERT_TRUE(MakePrivateDirectory(dir_)) << std::strerror(errno);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return JoinPath(dir_, name); }

  static std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  std::string dir_;
};

TEST_F(FileSystemTest, CreatesANewFileAndWritesBytesUnchanged) {
  Directory dir;
  ASSERT_TRUE(dir.Open(dir_, true));
  UniqueFd fd(dir.CreateNewFile("a.pem"));
  ASSERT_GE(fd.get(), 0) << std::strerror(errno);
  // Binary: no CRLF made of the LF, no end at Ctrl+Z.
  const std::string bytes("line\nnext\r\n\x1A\0end", 17);
  ASSERT_TRUE(WriteAll(fd.get(), bytes));
  ASSERT_TRUE(fd.Close());
  EXPECT_EQ(Contents(Path("a.pem")), bytes);
}

// An existing file is never opened again, neither through a Directory nor by path: the old
// contents stay and the caller learns EEXIST, which its retry loops rely on.
TEST_F(FileSystemTest, RefusesAnExistingName) {
  { std::ofstream(Path("taken"), std::ios::binary) << "old"; }
  Directory dir;
  ASSERT_TRUE(dir.Open(dir_, true));
  errno = 0;
  EXPECT_EQ(dir.CreateNewFile("taken"), -1);
  EXPECT_EQ(errno, EEXIST);
  errno = 0;
  EXPECT_EQ(CreateNewFile(Path("taken")), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Contents(Path("taken")), "old");
}

#ifndef _WIN32
// A link planted under the name, pointing nowhere yet, is not followed into creating its target.
TEST_F(FileSystemTest, RefusesADanglingLink) {
  ASSERT_EQ(::symlink(Path("target").c_str(), Path("link").c_str()), 0);
  errno = 0;
  EXPECT_EQ(CreateNewFile(Path("link")), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(std::filesystem::exists(Path("target")));
}
#endif

TEST_F(FileSystemTest, NewFilesAndDirectoriesAreTheOwnersOnly) {
  UniqueFd fd(CreateNewFile(Path("secret")));
  ASSERT_GE(fd.get(), 0);
  ASSERT_TRUE(fd.Close());
  ASSERT_TRUE(MakePrivateDirectory(Path("sub")));
#ifdef _WIN32
  // Only the current user is granted anything: no Everyone, no Users, nothing inherited from the
  // temporary directory. (wine shows its own DACL made from the file's mode, which adds SYSTEM;
  // Windows shows ours, the user's entry alone.)
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  std::vector<unsigned char> user(256);
  DWORD userSize = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), 256, &userSize));
  CloseHandle(token);
  const PSID self = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  std::vector<unsigned char> systemSid(SECURITY_MAX_SID_SIZE);
  DWORD systemSize = SECURITY_MAX_SID_SIZE;
  ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, systemSid.data(), &systemSize));
  for (const std::string name : {"secret", "sub"}) {
    const std::wstring wide = std::filesystem::path(Path(name)).wstring();
    DWORD size = 0;
    GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<unsigned char> descriptor(size);
    ASSERT_TRUE(
        GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    ACL* acl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.data(), &present, &acl, &defaulted));
    ASSERT_TRUE(present && acl != nullptr) << name;
    bool userGranted = false;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
      void* entry = nullptr;
      ASSERT_TRUE(GetAce(acl, i, &entry));
      const auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
      if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
      const PSID sid = const_cast<DWORD*>(&ace->SidStart);
      const bool isUser = EqualSid(sid, self) != FALSE;
      userGranted = userGranted || isUser;
      EXPECT_TRUE(isUser || EqualSid(sid, systemSid.data())) << name << ": entry " << i;
    }
    EXPECT_TRUE(userGranted) << name;
  }
#else
  struct stat file {};
  struct stat dir {};
  ASSERT_EQ(::stat(Path("secret").c_str(), &file), 0);
  ASSERT_EQ(::stat(Path("sub").c_str(), &dir), 0);
  EXPECT_EQ(file.st_mode & 07777, 0600u);
  EXPECT_EQ(dir.st_mode & 07777, 0700u);
#endif
}

TEST_F(FileSystemTest, DirectoriesAndTheirErrors) {
  EXPECT_TRUE(IsDirectory(dir_));
  errno = 0;
  EXPECT_FALSE(MakePrivateDirectory(dir_));
  EXPECT_EQ(errno, EEXIST);
  Directory missing;
  EXPECT_FALSE(missing.Open(Path("missing"), true));
  { std::ofstream(Path("file")) << "x"; }
  EXPECT_FALSE(IsDirectory(Path("file")));
  Directory notADirectory;
  EXPECT_FALSE(notADirectory.Open(Path("file"), true));
}

TEST_F(FileSystemTest, RenameReplacesAndRemoveDeletes) {
  { std::ofstream(Path("old"), std::ios::binary) << "old"; }
  { std::ofstream(Path("new"), std::ios::binary) << "new"; }
  Directory dir;
  ASSERT_TRUE(dir.Open(dir_, false));
  ASSERT_TRUE(dir.Rename("new", "old")) << std::strerror(errno);
  EXPECT_EQ(Contents(Path("old")), "new");
  EXPECT_FALSE(std::filesystem::exists(Path("new")));
  EXPECT_TRUE(dir.Remove("old"));
  EXPECT_FALSE(std::filesystem::exists(Path("old")));
  EXPECT_FALSE(dir.Remove("old"));
  EXPECT_FALSE(RemoveFile(Path("old")));
}

TEST_F(FileSystemTest, ReadsOnlyRegularFiles) {
  const std::string bytes(
      "a\r\nb\x1A"
      "c",
      6);
  { std::ofstream(Path("data"), std::ios::binary) << bytes; }
  std::string why;
  UniqueFd fd(OpenFileForReading(Path("data"), true, &why));
  ASSERT_GE(fd.get(), 0) << why;
  char buffer[16] = {};
  EXPECT_EQ(ReadSome(fd.get(), buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), bytes);
  EXPECT_EQ(ReadSome(fd.get(), buffer, sizeof buffer), 0);
  EXPECT_EQ(OpenFileForReading(Path("missing"), false, &why), -1);
  EXPECT_EQ(why.rfind("cannot open " + Path("missing") + ": ", 0), 0u) << why;
  EXPECT_EQ(OpenFileForReading(dir_, false, &why), -1);
}

#ifndef _WIN32
// A FIFO with no writer, given where a file is read, is refused at once: the open neither waits
// for a writer (a hang that before this had no end) nor leaves a descriptor in non-blocking mode.
TEST_F(FileSystemTest, RefusesAFifoWithoutWaitingForAWriter) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(Path("fifo").c_str(), Path("link").c_str()), 0);
  for (const std::string& path : {Path("fifo"), Path("link"), std::string("/dev/null")}) {
    std::string why;
    EXPECT_EQ(OpenFileForReading(path, false, &why), -1) << path;
    EXPECT_EQ(why, path + " is not a regular file");
  }
  std::string why;
  EXPECT_EQ(OpenFileForReading(Path("link"), true, &why), -1);
  EXPECT_NE(why.find("cannot open"), std::string::npos) << why;

  { std::ofstream(Path("data"), std::ios::binary) << "x"; }
  UniqueFd fd(OpenFileForReading(Path("data"), false, &why));
  ASSERT_GE(fd.get(), 0) << why;
  EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
}
#endif

TEST(JoinPathTest, AddsOneSeparatorOnlyWhenNeeded) {
#ifdef _WIN32
  const std::string separator = "\\";
  EXPECT_EQ(JoinPath("C:\\out\\", "a.cer"), "C:\\out\\a.cer");
#else
  const std::string separator = "/";
#endif
  EXPECT_EQ(JoinPath("out", "a.cer"), "out" + separator + "a.cer");
  EXPECT_EQ(JoinPath("out/", "a.cer"), "out/a.cer");
  EXPECT_EQ(JoinPath("", "a.cer"), "a.cer");
  EXPECT_EQ(JoinPath("out", ""), "out" + separator);
}

}  // namespace
}  // namespace tolvane::base
