// A recording that the disk could not take whole: a file size limit stands in for a full disk.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "attestation/file_size_limit.h"
#include "base/file_system.h"
#include "support/temp_dir.h"
#include "transport/recording_file.h"

namespace tolvane::transport {
namespace {

TEST(RecordingFileTest, AnUnfinishedRecordingIsRemovedAndTheSystemSaysWhy) {
  test_support::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  base::Directory directory;
  ASSERT_TRUE(directory.Open(dir.path(), true));
  std::string error;
  auto file = RecordingFile::Create(directory, "r.jsonl", &error, dir.Join("r.jsonl"));
  ASSERT_TRUE(file) << error;
  {
    attestation::testing::ScopedFileSizeLimit roomFor100Bytes(100);
    EXPECT_TRUE(file->WriteLine(std::string(50, 'a')));
    EXPECT_FALSE(file->WriteLine(std::string(4096, 'b')));
    // Nothing more after the first failure, so the file is not left with a hole.
    EXPECT_FALSE(file->WriteLine("c"));
  }
  EXPECT_FALSE(file->Close());
  EXPECT_EQ(file->FailureReason(), "cannot write " + dir.Join("r.jsonl") + ": File too large");
  EXPECT_NE(::access(dir.Join("r.jsonl").c_str(), F_OK), 0) << "the partial file stays";

  // A whole recording is kept.
  auto whole = RecordingFile::Create(directory, "whole.jsonl", &error);
  ASSERT_TRUE(whole) << error;
  EXPECT_TRUE(whole->WriteLine("{}"));
  EXPECT_TRUE(whole->Close());
  EXPECT_EQ(::access(dir.Join("whole.jsonl").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace tolvane::transport
