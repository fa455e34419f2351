/*
 * Checks NoHidrawNodeHint. It returns a hint that mentions 'tolvane devices --all' and --demo only
 * when the given directory can be read and holds no hidraw node; in every other case it returns an
 * empty string.
 */
#include "hidraw_presence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/unique_fd.h"
#include "support/temp_dir.h"

namespace tolvane::app {
namespace {

TEST(HidrawPresenceTest, HintOnlyWhenTheDeviceDirectoryHoldsNoHidrawNode) {
  struct Case {
    std::vector<std::string> entries;
    bool hint;
  };
  // Only "hidraw" followed by digits counts: "hidraw0" and "hidraw17" suppress the hint, while a
  // bare "hidraw", "hidrawx" or "hiddev0" do not.
  const Case cases[] = {
      {{}, true},
      {{"null", "tty0", "hidrawx", "hidraw", "hiddev0"}, true},
      {{"null", "hidraw0"}, false},
      {{"hidraw17"}, false},
  };
  for (const Case& c : cases) {
    // Each case gets its own fresh directory, so no entry carries over from the case before.
    test_support::TempDir dev;
    ASSERT_FALSE(dev.path().empty());
    for (const std::string& name : c.entries) {
      // Empty regular files are enough, since the check goes only by entry name.
      base::UniqueFd file(base::CreateNewFile(base::JoinPath(dev.path(), name)));
      ASSERT_GE(file.get(), 0) << name;
    }
    const std::string hint = NoHidrawNodeHint(dev.path());
    SCOPED_TRACE(::testing::PrintToString(c.entries));
    if (c.hint) {
      EXPECT_NE(hint.find("'tolvane devices --all'"), std::string::npos) << hint;
      EXPECT_NE(hint.find("--demo"), std::string::npos) << hint;
    } else {
      EXPECT_EQ(hint, "");
    }
  }
}

TEST(HidrawPresenceTest, NoHintWhenTheDirectoryCannotBeRead) {
  test_support::TempDir dev;
  // An unreadable or missing directory gives no hint, not the "no hidraw" one.
  EXPECT_EQ(NoHidrawNodeHint(base::JoinPath(dev.path(), "missing")), "");
}

}  // namespace
}  // namespace tolvane::app
