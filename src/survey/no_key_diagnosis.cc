/*
 * Turns the states of the FIDO interfaces found into lines telling the user why no key could be
 * used. DiagnoseNoKey walks each interface: accepted ones add nothing, another maker's key gets a
 * hint worded for the audience, and a refused open is sorted by its errno into permission, busy,
 * gone or other. For a permission refusal the node is probed for owner, group, mode and ACL, so
 * the text can name the grant the user lacks. Names, paths and system messages pass through
 * SanitizeUntrustedText before they are shown.
 */
#include "survey/no_key_diagnosis.h"

#include <cerrno>
#include <system_error>

#include "base/text.h"

namespace tolvane::survey {

namespace {

enum class Refusal { kPermission, kBusy, kGone, kOther };

// Several errno values fold into one refusal, so DiagnoseRefusedOpen and InterfaceStateText sort
// errors the same way. Any unlisted value, 0 included, is kOther.
Refusal RefusalOf(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return Refusal::kPermission;
    case EBUSY: return Refusal::kBusy;
    case ENOENT:
    case ENODEV:
    case ENXIO: return Refusal::kGone;
    default: return Refusal::kOther;
  }
}

std::string Shown(const std::string& text) {
  return base::SanitizeUntrustedText(text);
}

std::string PermissionText(uint32_t mode) {
  // Keeps the permission and special bits only, so a character device's mode 020660 shows as 0660.
  return base::Format("%04o", mode & 07777);
}

std::string NameOrId(const std::string& name, uint32_t id) {
  // A name that could not be resolved (empty) shows as the numeric id instead.
  return name.empty() ? std::to_string(id) : Shown(name);
}

std::string RwxText(uint16_t permissions) {
  std::string text = "---";
  // Only the low three bits count; for example, 6 gives "rw-".
  if ((permissions & 4) != 0) text[0] = 'r';
  if ((permissions & 2) != 0) text[1] = 'w';
  if ((permissions & 1) != 0) text[2] = 'x';
  return text;
}

// What the ACL says about us. systemd-logind gives the user at the active seat an entry of
// their own on every node tagged "uaccess"; a node without one was not tagged, or the user is
// not at the seat (a remote login, a second user).
std::string AclClause(const transport::DeviceNodeFacts& facts) {
  if (!facts.acl) return "it has no ACL, so no uaccess grant applies to you";
  const auto entries = transport::DecodePosixAcl(*facts.acl);
  if (!entries) return "its ACL could not be read";
  // Without a mask entry all three bits pass. With one, a user entry's rights are cut to it, so
  // rw- under a mask of r-- shows r--.
  uint16_t mask = 07;
  for (const transport::AclEntry& entry : *entries) {
    if (entry.tag == transport::kAclMask) mask = entry.permissions;
  }
  std::vector<uint32_t> others;
  for (const transport::AclEntry& entry : *entries) {
    if (entry.tag != transport::kAclUser) continue;
    // The user's own entry ends the search at once; other uids are collected only for the case
    // where none is the user's.
    if (entry.id == facts.userUid) {
      return "its ACL gives you " + RwxText(static_cast<uint16_t>(entry.permissions & mask));
    }
    others.push_back(entry.id);
  }
  if (others.empty()) return "its ACL has no entry for a user, so no uaccess grant applies";
  std::string uids;
  // Joins the other uids with commas, so 1001 and 1002 give "1001, 1002".
  for (const uint32_t uid : others) uids += (uids.empty() ? "" : ", ") + std::to_string(uid);
  return "its ACL grants uid " + uids + ", not you: uaccess follows the user at the active seat";
}

std::string PermissionDetail(const std::string& path, const transport::DeviceNodeFacts& facts) {
  const std::string group = NameOrId(facts.groupName, facts.groupGid);
  std::string line = "  " + Shown(path) + " is " + NameOrId(facts.ownerName, facts.ownerUid) + ":" +
                     group + " mode " + PermissionText(facts.mode) + "; you (" +
                     NameOrId(facts.userName, facts.userUid) + ") are " +
                     (facts.userInGroup ? "" : "not ") + "in group " + group + "; ";
  return line + AclClause(facts);
}

// Windows 10 1903 and later open FIDO interfaces for elevated processes only; on Linux it is the
// node's permissions, which the README explains.
std::string PermissionAdvice(DiagnosisAudience audience) {
#ifdef _WIN32
  return audience == DiagnosisAudience::kCommandLine
             ? ": permission denied: Windows lets only a program run as administrator read a "
               "security key; right-click Command Prompt, choose \"Run as administrator\" and run "
               "tolvane there"
             : ": permission denied: Windows lets only a program run as administrator read a "
               "security key; close Tolvane, right-click it and choose \"Run as administrator\"";
#else
  (void)audience;
  return ": permission denied: your user may not open it; see \"Using a real key\" in the README";
#endif
}

void DiagnoseRefusedOpen(const transport::InterfaceState& state, transport::DeviceNodeProbe& probe,
                         DiagnosisAudience audience, std::vector<std::string>* lines) {
  const std::string path = Shown(state.path);
  switch (RefusalOf(state.error)) {
    case Refusal::kPermission: {
      lines->push_back(path + PermissionAdvice(audience));
      const transport::DeviceNodeFacts facts = probe.Probe(state.path);
      // Detail follows only when the probe found the node; otherwise the advice line stands alone.
      if (facts.found) lines->push_back(PermissionDetail(state.path, facts));
      return;
    }
    case Refusal::kBusy:
      lines->push_back(path + ": busy: another program holds it; close that program and retry");
      return;
    case Refusal::kGone:
      lines->push_back(path + ": gone: the key went away while it was opened; plug it in again");
      return;
    case Refusal::kOther:
      // An error of 0 would give an empty OpenErrorText, so a fixed text takes its place.
      lines->push_back(path + ": cannot be opened: " +
                       (state.error == 0 ? std::string("the system gave no reason")
                                         : OpenErrorText(state.error)));
      return;
  }
}

}  // namespace

std::vector<std::string> DiagnoseNoKey(const std::vector<transport::InterfaceState>& interfaces,
                                       transport::DeviceNodeProbe& probe,
                                       DiagnosisAudience audience) {
  std::vector<std::string> lines;
  for (const transport::InterfaceState& state : interfaces) {
    switch (state.status) {
      // An accepted interface needs no explanation, so a list holding only accepted interfaces
      // gives no lines.
      case transport::InterfaceStatus::kAccepted: break;
      case transport::InterfaceStatus::kOtherMaker:
        lines.push_back(VendorProductText(state.vendorId, state.productId) + " \"" +
                        Shown(state.productName) + "\" is another maker's key: " +
                        (audience == DiagnosisAudience::kCommandLine
                             ? "add --any-vendor"
                             : "choose \"Keys of every maker\" in the menu"));
        break;
      case transport::InterfaceStatus::kCannotOpen:
        DiagnoseRefusedOpen(state, probe, audience, &lines);
        break;
    }
  }
  return lines;
}

std::string InterfaceStateText(const transport::InterfaceState& state) {
  switch (state.status) {
    case transport::InterfaceStatus::kAccepted: return "accepted";
    case transport::InterfaceStatus::kOtherMaker: return "other maker";
    case transport::InterfaceStatus::kCannotOpen: break;
  }
  // Only a refused open gets this far, and it is told apart by its error as in
  // DiagnoseRefusedOpen.
  switch (RefusalOf(state.error)) {
    case Refusal::kPermission: return "permission denied";
    case Refusal::kBusy: return "busy";
    case Refusal::kGone: return "gone";
    case Refusal::kOther: break;
  }
  return "cannot open";
}

std::string OpenErrorText(int error) {
  // An error of 0 gives empty text instead of the system's message for 0.
  if (error == 0) return "";
  return Shown(std::generic_category().message(error));
}

std::string VendorProductText(uint16_t vendorId, uint16_t productId) {
  // Upper-case hex with four digits each, so vendor 0x1050 and product 0x407 give "1050:0407".
  return base::Format("%04X:%04X", vendorId, productId);
}

}  // namespace tolvane::survey
