/*
 * Tests WriteTempCertFile and DeleteTempCertFile on Windows. Each test points TMP at a fresh
 * directory of its own, writes certificate bytes, and checks the names, contents and removal of
 * the files. It also checks the reason given when the directory does not exist.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "attestation/cert_files.h"

namespace tolvane::attestation {
namespace {

// GetTempPathW reads TMP first: pointed at a fresh directory, the test sees every file made.
class CertFilesWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // A random suffix keeps separate runs from sharing a directory. create_directory returns false
    // when the name already exists, which fails the setup.
    dir_ = std::filesystem::temp_directory_path() / ("tolvane-certs-" + std::to_string(random()));
    ASSERT_TRUE(std::filesystem::create_directory(dir_));
    ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", dir_.wstring().c_str()));
  }
  void TearDown() override {
    // A null value removes TMP from this process's environment before the directory itself is
    // removed.
    SetEnvironmentVariableW(L"TMP", nullptr);
    std::filesystem::remove_all(dir_);
  }

  // Lists the entries directly inside the test directory, in no set order; the tests only count
  // them.
  std::vector<std::filesystem::path> Files() const {
    return {std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()};
  }

  std::filesystem::path dir_;
};

TEST_F(CertFilesWinTest, WritesANewRandomlyNamedFileAndDeletesIt) {
  const std::vector<uint8_t> der = {0x30, 0x03, 0x0D, 0x0A, 0x1A};  // CR LF and Ctrl+Z stay bytes
  std::string first;
  std::string second;
  ASSERT_TRUE(WriteTempCertFile(der, first));
  ASSERT_TRUE(WriteTempCertFile(der, second));
  // Two writes of the same bytes must still get two distinct names.
  EXPECT_NE(first, second);
  ASSERT_EQ(Files().size(), 2u);
  for (const std::string& path : {first, second}) {
    const std::filesystem::path file(path);
    // The file must sit in TMP itself, not in a subdirectory.
    EXPECT_EQ(file.parent_path(), dir_);
    EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex("f1d0[0-9A-F]{10}\\.cer")))
        << path;
    // Binary mode makes sure CR LF and Ctrl+Z come back as written; a text-mode read on Windows
    // would translate them.
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> read{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    EXPECT_EQ(read, der);
  }
  DeleteTempCertFile(first);
  DeleteTempCertFile(second);
  // Both deletions removed their files, so nothing is left in the directory.
  EXPECT_TRUE(Files().empty());
  // A file already gone is no error, and the member keeps its text.
  DeleteTempCertFile(first);
  EXPECT_FALSE(first.empty());
}

TEST_F(CertFilesWinTest, SaysWhyWhenTheDirectoryIsMissing) {
  // TMP now names a directory that does not exist, so the write has nowhere to go.
  ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", (dir_ / "missing").wstring().c_str()));
  std::string member = "kept";
  std::string why;
  EXPECT_FALSE(WriteTempCertFile(std::vector<uint8_t>{0x30, 0x00}, member, &why));
  // On failure the member keeps its earlier text and why holds a reason.
  EXPECT_EQ(member, "kept");
  EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace tolvane::attestation
