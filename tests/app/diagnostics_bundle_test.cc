/*
 * Tests the environment report that FormatEnvironment builds from an EnvironmentProbe, the
 * time-stamped bundle name, and how BundleDirectory creates its folder and files. FakeProbe
 * answers from in-memory maps and logs each path it is asked to read, so tests can check both the
 * report text and where the report looked. The BundleDirectoryTest cases get a fresh temporary
 * directory from the fixture and check the files that were written by reading them back.
 */
#include "diagnostics_bundle.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "diagnostics_bundle_fixture.h"
#include "environment_report.h"

namespace tolvane::app {
namespace {

// A machine made up for the test.
class FakeProbe : public EnvironmentProbe {
 public:
  // Fixed text so the expected report can carry it verbatim on its "Kernel:" line.
  std::string KernelText() override { return "Linux 6.1.0 #1 SMP x86_64"; }
  // Logs every requested path, including ones with no entry, so a test can check what was asked
  // for as well as what was found. A missing path gives nullopt, and a found text is cut to
  // maxBytes.
  std::optional<std::string> ReadTextFile(const std::string& path, size_t maxBytes) override {
    reads.push_back(path);
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second.substr(0, maxBytes);
  }
  // Returns only direct children, as bare names. For "/etc/udev/rules.d" the map gives
  // "99-local.rules" and "README", but never a deeper path that contains a further slash. Names
  // come in the map's sorted key order.
  std::vector<std::string> ListFiles(const std::string& directory) override {
    std::vector<std::string> names;
    const std::string prefix = directory + "/";
    for (const auto& [path, text] : files) {
      if (path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos) {
        names.push_back(path.substr(prefix.size()));
      }
    }
    return names;
  }
  std::vector<std::string> GroupNames() override { return groups; }
  std::optional<std::string> WindowsVersionText() override { return windows; }

  // Keyed by full path; a path absent here reads as a missing file.
  std::map<std::string, std::string> files;
  std::vector<std::string> groups;
  std::vector<std::string> reads;
  // Left empty, the probe looks like a non-Windows machine; once set, the report takes its
  // Windows-only branch.
  std::optional<std::string> windows;
};

// The four fields become the report's first four lines, in order: Tolvane, Build, hidapi, mbedTLS.
const BuildDescription kBuild{"1.0", "Release, sanitizers off", "0.13.1", "2.28.3"};

TEST(EnvironmentReportTest, NamesTheSystemAndTheRulesThatMatter) {
  FakeProbe probe;
  probe.files["/usr/lib/os-release"] = "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12\"\n";
  // Only the lines of this file that mention hidraw or FIDO are listed, so the MODE line is
  // dropped. "HIDRAW" in 99-local still matches, so the match ignores case. 50-other is left out
  // entirely. README mentions hidraw but is not listed, going by the expected text below.
  probe.files["/usr/lib/udev/rules.d/60-fido.rules"] =
      "# FIDO keys\nKERNEL==\"hidraw*\", ATTRS{idVendor}==\"1915\", TAG+=\"uaccess\"\n"
      "SUBSYSTEM==\"usb\", MODE=\"0660\"\n";
  probe.files["/usr/lib/udev/rules.d/50-other.rules"] = "SUBSYSTEM==\"block\"\n";
  probe.files["/etc/udev/rules.d/99-local.rules"] = "SUBSYSTEM==\"HIDRAW\", GROUP=\"plugdev\"\n";
  probe.files["/etc/udev/rules.d/README"] = "hidraw notes, not a rules file\n";
  // Joined by single spaces on the "Groups:" line.
  probe.groups = {"alice", "plugdev"};

  const std::string text = FormatEnvironment(probe, kBuild);
  EXPECT_EQ(text,
            "Tolvane: 1.0\n"
            "Build: Release, sanitizers off\n"
            "hidapi: 0.13.1\n"
            "mbedTLS: 2.28.3\n"
            "Kernel: Linux 6.1.0 #1 SMP x86_64\n"
            "Distribution: Debian GNU/Linux 12\n"
            "Groups: alice plugdev\n"
            "udev rules mentioning hidraw or FIDO:\n"
            "  /usr/lib/udev/rules.d/60-fido.rules\n"
            "    # FIDO keys\n"
            "    KERNEL==\"hidraw*\", ATTRS{idVendor}==\"1915\", TAG+=\"uaccess\"\n"
            "  /etc/udev/rules.d/99-local.rules\n"
            "    SUBSYSTEM==\"HIDRAW\", GROUP=\"plugdev\"\n");
  // Nothing outside the system's own places is read: no home directory, no user files.
  for (const std::string& path : probe.reads) {
    // A path logged as read but missing from the map still counts, so a single stray lookup fails
    // the test.
    EXPECT_TRUE(path.starts_with("/etc/") || path.starts_with("/usr/lib/")) << path;
  }
}

// On Windows the version stands for the kernel and distribution, and there are no udev rules or
// groups to read: nothing else is asked of the machine.
TEST(EnvironmentReportTest, OnWindowsNamesTheVersionOnly) {
  FakeProbe probe;
  // The ESC byte must come out as the four characters \x1b, in lower case, on the "Windows:" line.
  probe.windows = "10.0.19045 (wine 8.0\x1B[2J, not Windows itself)";
  // These are filled in only to prove they are ignored; reads.empty() below shows that no file was
  // asked for at all.
  probe.files["/etc/os-release"] = "PRETTY_NAME=\"Debian\"\n";
  probe.groups = {"alice"};
  EXPECT_EQ(FormatEnvironment(probe, kBuild),
            "Tolvane: 1.0\n"
            "Build: Release, sanitizers off\n"
            "hidapi: 0.13.1\n"
            "mbedTLS: 2.28.3\n"
            "Windows: 10.0.19045 (wine 8.0\\x1b[2J, not Windows itself)\n");
  EXPECT_TRUE(probe.reads.empty());
}

TEST(EnvironmentReportTest, WhatTheMachineSaysCannotDriveTheTerminal) {
  FakeProbe probe;
  // The value is single-quoted and still comes out unquoted.
  probe.files["/etc/os-release"] = "PRETTY_NAME='Evil\x1B[2J'\n";
  probe.files["/etc/udev/rules.d/1.rules"] = "KERNEL==\"hidraw\x07\"\n";
  probe.groups = {"g\x1B]0;x\x07"};
  const std::string text = FormatEnvironment(probe, kBuild);
  // No raw ESC or BEL byte may survive, whether it comes from the distribution name, the rules
  // text or a group name.
  EXPECT_EQ(text.find('\x1B'), std::string::npos) << text;
  EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
  EXPECT_NE(text.find("Distribution: Evil\\x1b[2J\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Groups: g\\x1b]0;x\\x07\n"), std::string::npos) << text;
}

// An empty probe: each section still appears, as "unknown" or "(none)", rather than being left
// out.
TEST(EnvironmentReportTest, SaysSoWhenNothingIsKnown) {
  FakeProbe probe;
  const std::string text = FormatEnvironment(probe, kBuild);
  EXPECT_NE(text.find("Distribution: unknown\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Groups: (none)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("udev rules mentioning hidraw or FIDO:\n  (none)\n"), std::string::npos)
      << text;
}

// Eight digits, then six, after the prefix; the current time is used, so only the shape is
// checked.
TEST(BundleNameTest, CarriesTheLocalTime) {
  EXPECT_TRUE(std::regex_match(DefaultBundleName(std::time(nullptr)),
                               std::regex("tolvane-diagnostics-[0-9]{8}-[0-9]{6}")));
}

TEST_F(BundleDirectoryTest, WritesFilesIntoANewDirectoryAndReplacesNothing) {
  BundleDirectory bundle;
  std::string error;
  ASSERT_TRUE(bundle.Open(At("out"), 0, &error)) << error;
  const std::string report = base::JoinPath(At("out"), "report.json");
  ASSERT_TRUE(bundle.WriteFile(kBundleReport, "{}\n", &error)) << error;
  EXPECT_EQ(Read(report), "{}\n");
  // A second bundle into the same directory replaces nothing.
  EXPECT_FALSE(bundle.WriteFile(kBundleReport, "other", &error));
  // The file is created exclusively, so writing the same name twice fails and the first contents
  // stay as they were.
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
  EXPECT_EQ(Read(report), "{}\n");
}

TEST_F(BundleDirectoryTest, AMissingParentIsAnError) {
  BundleDirectory bundle;
  std::string error;
  const std::string path = base::JoinPath(At("none"), "out");
  // Open does not create missing parents; the error names the full path that was asked for.
  EXPECT_FALSE(bundle.Open(path, 0, &error));
  EXPECT_NE(error.find("cannot create directory"), std::string::npos) << error;
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

// A new bundle named for the time goes beside an earlier one of the same second, never into it
// and never failing for it (two runs of a script, or Save diagnostics chosen twice).
TEST_F(BundleDirectoryTest, ANewBundleOfTheSameSecondGetsTheNextFreeName) {
  // A fixed time makes all three bundles share one base name. The first takes the bare name, and
  // the suffixes start at -2, then -3.
  const std::time_t now = 1700000000;
  const std::string name = DefaultBundleName(now);
  BundleDirectory first;
  BundleDirectory second;
  BundleDirectory third;
  std::string error;
  ASSERT_TRUE(first.OpenNewIn(root_.path(), now, &error)) << error;
  EXPECT_EQ(first.path(), At(name));
  ASSERT_TRUE(first.WriteFile(kBundleReport, "first", &error)) << error;
  ASSERT_TRUE(second.OpenNewIn(root_.path(), now, &error)) << error;
  EXPECT_EQ(second.path(), At(name + "-2"));
  ASSERT_TRUE(second.WriteFile(kBundleReport, "second", &error)) << error;
  ASSERT_TRUE(third.OpenNewIn(root_.path(), now, &error)) << error;
  EXPECT_EQ(third.path(), At(name + "-3"));
  // Each earlier folder keeps its own file, so neither the later bundles nor their names touched
  // them.
  EXPECT_EQ(Read(base::JoinPath(At(name), kBundleReport)), "first");
  EXPECT_EQ(Read(base::JoinPath(At(name + "-2"), kBundleReport)), "second");
}

}  // namespace
}  // namespace tolvane::app
