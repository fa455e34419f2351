/*
 * Tests DiagnoseNoKey, which turns enumerated interface states into the lines that explain why no
 * key was taken, and the short state names from InterfaceStateText and OpenErrorText. Each test
 * builds InterfaceState values with Interface and passes a FedProbe, which supplies node facts per
 * path and records which paths were asked about. Only a permission denial leads to a probe. When
 * the probe finds the node, a second, indented line describes its owner, group, mode, the user's
 * group membership and its ACL. Other-maker lines depend on the audience, and the output keeps the
 * order of the interfaces.
 */
#include "survey/no_key_diagnosis.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

namespace tolvane::survey {
namespace {

using transport::InterfaceState;
using transport::InterfaceStatus;
using Lines = std::vector<std::string>;

// Facts fed per path; a path it was not given is not found.
class FedProbe : public transport::DeviceNodeProbe {
 public:
  // Each path asked for is recorded before the lookup, so a test can check that only the denied
  // interface's node was probed. A path with no fed facts gets default-constructed facts, which
  // count as a node that was not found.
  transport::DeviceNodeFacts Probe(const std::string& path) override {
    probed.push_back(path);
    auto it = facts.find(path);
    return it == facts.end() ? transport::DeviceNodeFacts{} : it->second;
  }
  std::map<std::string, transport::DeviceNodeFacts> facts;
  std::vector<std::string> probed;
};

// The ids are fixed at ABCD:1234, which is why other-maker lines begin with "ABCD:1234". An error
// of 0 means no errno, and the NoReason case expects "the system gave no reason" for it.
InterfaceState Interface(InterfaceStatus status, int error = 0, std::string path = "/dev/hidraw3",
                         std::string name = "Their Key") {
  InterfaceState state;
  state.path = std::move(path);
  state.vendorId = 0xABCD;
  state.productId = 0x1234;
  state.productName = std::move(name);
  state.status = status;
  state.error = error;
  return state;
}

// A root-owned 0660 node of group plugdev, for user alice (uid 1000) who is not in it.
transport::DeviceNodeFacts PlugdevNode() {
  // The user is uid 1000 and userInGroup is left at its default, so each test that needs group
  // membership sets it itself.
  transport::DeviceNodeFacts facts;
  facts.found = true;
  facts.ownerUid = 0;
  facts.ownerName = "root";
  facts.groupGid = 46;
  facts.groupName = "plugdev";
  facts.mode = 0660;
  facts.userUid = 1000;
  facts.userName = "alice";
  return facts;
}

// An ACL with one user entry for `uid`, permissions rw- limited by `mask`.
std::vector<uint8_t> AclForUser(uint32_t uid, uint8_t mask) {
  // Only the low 16 bits of uid are written, low byte first, and the next two bytes are zero. For
  // example, 1000 (0x03E8) becomes E8 03 00 00. The mask argument fills the mask entry's
  // permission byte, so a mask of 0 leaves the user entry granting nothing.
  return {0x02,
          0x00,
          0x00,
          0x00,  // version 2
          0x01,
          0x00,
          0x06,
          0x00,
          0xFF,
          0xFF,
          0xFF,
          0xFF,  // user object rw-
          0x02,
          0x00,
          0x06,
          0x00,
          static_cast<uint8_t>(uid),
          static_cast<uint8_t>(uid >> 8),
          0x00,
          0x00,  // user uid rw-
          0x04,
          0x00,
          0x06,
          0x00,
          0xFF,
          0xFF,
          0xFF,
          0xFF,  // group object rw-
          0x10,
          0x00,
          mask,
          0x00,
          0xFF,
          0xFF,
          0xFF,
          0xFF,  // mask
          0x20,
          0x00,
          0x00,
          0x00,
          0xFF,
          0xFF,
          0xFF,
          0xFF};  // other ---
}

// Windows opens a FIDO interface for an elevated process only: the advice is how to run as one.
#ifdef _WIN32
const char kPermissionLine[] =
    "/dev/hidraw3: permission denied: Windows lets only a program run as administrator read a "
    "security key; right-click Command Prompt, choose \"Run as administrator\" and run tolvane "
    "there";
// On Windows the window variant tells the user to restart Tolvane as administrator, while the
// command-line variant points to an elevated Command Prompt.
const char kWindowPermissionLine[] =
    "/dev/hidraw3: permission denied: Windows lets only a program run as administrator read a "
    "security key; close Tolvane, right-click it and choose \"Run as administrator\"";
#else
// Outside Windows both permission lines are identical, so the audience changes only the
// other-maker advice there.
const char kPermissionLine[] =
    "/dev/hidraw3: permission denied: your user may not open it; see \"Using a real key\" in the "
    "README";
const char kWindowPermissionLine[] =
    "/dev/hidraw3: permission denied: your user may not open it; see \"Using a real key\" in the "
    "README";
#endif

// A single interface state and audience, with the exact lines expected in order; an empty list
// means nothing is said.
struct LinesCase {
  const char* name;
  InterfaceState state;
  DiagnosisAudience audience;
  Lines lines;
};

class DiagnosisLinesTest : public ::testing::TestWithParam<LinesCase> {};

// The probe is given no facts, so a permission denial here finds no node and yields only its first
// line.
TEST_P(DiagnosisLinesTest, SaysWhyTheInterfaceWasNotTaken) {
  FedProbe probe;
  EXPECT_EQ(DiagnoseNoKey({GetParam().state}, probe, GetParam().audience), GetParam().lines);
}

// The name generator turns each case's name into the gtest parameter name, so names must be unique
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    States, DiagnosisLinesTest,
    ::testing::Values(
        LinesCase{"OtherMakerOnTheCommandLine",
                  Interface(InterfaceStatus::kOtherMaker),
                  DiagnosisAudience::kCommandLine,
                  {"ABCD:1234 \"Their Key\" is another maker's key: add --any-vendor"}},
        LinesCase{"OtherMakerInTheWindow",
                  Interface(InterfaceStatus::kOtherMaker),
                  DiagnosisAudience::kWindow,
                  {"ABCD:1234 \"Their Key\" is another maker's key: choose \"Keys of every "
                   "maker\" in the menu"}},
        // Nothing to probe: the permission line stands alone.
        LinesCase{"PermissionWithoutNode",
                  Interface(InterfaceStatus::kCannotOpen, EACCES),
                  DiagnosisAudience::kCommandLine,
                  {kPermissionLine}},
        LinesCase{"PermissionInTheWindow",
                  Interface(InterfaceStatus::kCannotOpen, EACCES),
                  DiagnosisAudience::kWindow,
                  {kWindowPermissionLine}},
        LinesCase{"Busy",
                  Interface(InterfaceStatus::kCannotOpen, EBUSY),
                  DiagnosisAudience::kCommandLine,
                  {"/dev/hidraw3: busy: another program holds it; close that program and retry"}},
        LinesCase{"Gone",
                  Interface(InterfaceStatus::kCannotOpen, ENODEV),
                  DiagnosisAudience::kCommandLine,
                  {"/dev/hidraw3: gone: the key went away while it was opened; plug it in "
                   "again"}},
        LinesCase{"OtherErrno",
                  Interface(InterfaceStatus::kCannotOpen, EIO),
                  DiagnosisAudience::kCommandLine,
                  {"/dev/hidraw3: cannot be opened: Input/output error"}},
        LinesCase{"NoReason",
                  Interface(InterfaceStatus::kCannotOpen, 0),
                  DiagnosisAudience::kCommandLine,
                  {"/dev/hidraw3: cannot be opened: the system gave no reason"}},
        LinesCase{"AcceptedSaysNothing",
                  Interface(InterfaceStatus::kAccepted),
                  DiagnosisAudience::kCommandLine,
                  {}},
        // A name or path with a terminal escape is shown inert.
        LinesCase{"HostileTextIsEscaped",
                  Interface(InterfaceStatus::kOtherMaker, 0, "/dev/x", "Key\x1b[2J"),
                  DiagnosisAudience::kCommandLine,
                  {"ABCD:1234 \"Key\\x1b[2J\" is another maker's key: add --any-vendor"}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// An empty enumeration yields no lines at all, not a general "no key" line.
TEST(DiagnosisTest, NoInterfaceGivesNoLines) {
  FedProbe probe;
  EXPECT_TRUE(DiagnoseNoKey({}, probe, DiagnosisAudience::kCommandLine).empty());
}

// The call rfind(prefix, 0) == 0 is a starts-with check. The busy interface comes first in the
// input, so its line must come first in the output.
TEST(DiagnosisTest, LinesFollowTheEnumerationOrder) {
  FedProbe probe;
  const Lines lines = DiagnoseNoKey({Interface(InterfaceStatus::kCannotOpen, EBUSY, "/dev/hidraw1"),
                                     Interface(InterfaceStatus::kOtherMaker, 0, "/dev/hidraw2")},
                                    probe, DiagnosisAudience::kCommandLine);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("/dev/hidraw1: busy", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("ABCD:1234", 0), 0u) << lines[1];
}

// acl is nullopt when the node has no ACL; otherwise it holds the raw ACL bytes, and a two-byte
// vector is too short to read.
struct PermissionCase {
  const char* name;
  bool inGroup;
  std::optional<std::vector<uint8_t>> acl;
  std::string detail;
};

class PermissionHintTest : public ::testing::TestWithParam<PermissionCase> {};

// The second line names the node's owner, group and mode, whether the user is in the group, and
// what its ACL (the uaccess grant) says.
TEST_P(PermissionHintTest, DescribesTheNodeFromTheProbe) {
  FedProbe probe;
  transport::DeviceNodeFacts facts = PlugdevNode();
  // The probe facts are the plugdev node with only group membership and the ACL varied per case.
  facts.userInGroup = GetParam().inGroup;
  facts.acl = GetParam().acl;
  probe.facts["/dev/hidraw3"] = facts;
  const Lines lines = DiagnoseNoKey({Interface(InterfaceStatus::kCannotOpen, EACCES)}, probe,
                                    DiagnosisAudience::kCommandLine);
  // Exactly one probe, of the denied interface's own path, is expected.
  EXPECT_EQ(probe.probed, std::vector<std::string>{"/dev/hidraw3"});
  // The first line matches the one given without a node; the case's detail line follows it.
  EXPECT_EQ(lines, (Lines{kPermissionLine, GetParam().detail}));
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, PermissionHintTest,
    ::testing::Values(
        PermissionCase{"NoAcl", false, std::nullopt,
                       "  /dev/hidraw3 is root:plugdev mode 0660; you (alice) are not in group "
                       "plugdev; it has no ACL, so no uaccess grant applies to you"},
        PermissionCase{"InGroup", true, std::nullopt,
                       "  /dev/hidraw3 is root:plugdev mode 0660; you (alice) are in group "
                       "plugdev; it has no ACL, so no uaccess grant applies to you"},
        PermissionCase{"AclForAnotherUser", false, AclForUser(1001, 06),
                       "  /dev/hidraw3 is root:plugdev mode 0660; you (alice) are not in group "
                       "plugdev; its ACL grants uid 1001, not you: uaccess follows the user at "
                       "the active seat"},
        // An entry of ours that the mask empties grants nothing, and the line says so.
        PermissionCase{"AclMaskedForUs", false, AclForUser(1000, 0),
                       "  /dev/hidraw3 is root:plugdev mode 0660; you (alice) are not in group "
                       "plugdev; its ACL gives you ---"},
        PermissionCase{"AclUnreadable", false, std::vector<uint8_t>{0x02, 0x00},
                       "  /dev/hidraw3 is root:plugdev mode 0660; you (alice) are not in group "
                       "plugdev; its ACL could not be read"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Empty owner, group and user names fall back to their numeric ids, giving 0:46 and (1000). Only
// the start of the line is checked, so the ACL wording is not tested here.
TEST(DiagnosisTest, NamelessIdsAreShownAsNumbers) {
  FedProbe probe;
  transport::DeviceNodeFacts facts = PlugdevNode();
  // Clearing all three names forces the numeric fallback for owner, group and user alike.
  facts.ownerName.clear();
  facts.groupName.clear();
  facts.userName.clear();
  probe.facts["/dev/hidraw3"] = facts;
  const Lines lines = DiagnoseNoKey({Interface(InterfaceStatus::kCannotOpen, EACCES)}, probe,
                                    DiagnosisAudience::kCommandLine);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("  /dev/hidraw3 is 0:46 mode 0660; you (1000) are not in group 46;", 0),
            0u)
      << lines[1];
}

// EPERM reads "permission denied", and ENOENT reads "gone", just as ENODEV gave the "gone" line
// above. Any other errno falls back to "cannot open".
TEST(InterfaceStateTextTest, NamesEveryState) {
  EXPECT_EQ(InterfaceStateText(Interface(InterfaceStatus::kAccepted)), "accepted");
  EXPECT_EQ(InterfaceStateText(Interface(InterfaceStatus::kOtherMaker)), "other maker");
  EXPECT_EQ(InterfaceStateText(Interface(InterfaceStatus::kCannotOpen, EPERM)),
            "permission denied");
  EXPECT_EQ(InterfaceStateText(Interface(InterfaceStatus::kCannotOpen, EBUSY)), "busy");
  EXPECT_EQ(InterfaceStateText(Interface(InterfaceStatus::kCannotOpen, ENOENT)), "gone");
  EXPECT_EQ(InterfaceStateText(Interface(InterfaceStatus::kCannotOpen, EIO)), "cannot open");
  // An errno of 0 has no text, while EACCES yields the system's message, capitalised as
  // "Permission denied", unlike the lower-case state name.
  EXPECT_EQ(OpenErrorText(0), "");
  EXPECT_EQ(OpenErrorText(EACCES), "Permission denied");
}

}  // namespace
}  // namespace tolvane::survey
