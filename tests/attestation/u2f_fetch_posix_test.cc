// The U2F fetch on a file system that fills up half-way: POSIX only (a file size limit).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attestation/file_size_limit.h"
#include "attestation/u2f_fetch_fixture.h"

namespace tolvane::attestation {
namespace {

class U2fFetchPosixTest : public U2fFetchTest {};

// A file that cannot be written does not hold the rows back; the warning says why, and no path
// is recorded.
TEST_F(U2fFetchPosixTest, ACertificateFileThatCannotBeWrittenIsWarnedAbout) {
  AttachScripted();
  u2f_->answers = {WithStatus(Registration(Certificate()), 0x9000)};
  {
    testing::ScopedFileSizeLimit roomFor100Bytes(100);
    FetchWithOk();
  }
  EXPECT_EQ(Warnings(),
            std::vector<std::string>{"The certificate file could not be written: File too large"});
  EXPECT_EQ(ValueOf(state.u2fList, "Verify Result"), "YES");
  EXPECT_TRUE(state.U2fCertFilePath.empty());
  ASSERT_EQ(state.report.u2f.certificates.size(), 1u);
  EXPECT_TRUE(state.report.u2f.certificates[0].filePath.empty());
  EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
}  // namespace tolvane::attestation
