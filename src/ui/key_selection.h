#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transport/key_session.h"
#include "ui/key_identity.h"

namespace tolvane::ui {

// What the window wants surveyed, besides the keys present now.
struct KeyPickInput {
  // The paths of the keys the previous enumeration found.
  std::vector<std::string> previousPaths;
  // The key the user just chose (SelectKey); tried first.
  std::optional<KeyIdentity> requested;
  // The key shown until now (the user's last choice, or the one the window moved to).
  std::optional<KeyIdentity> current;
  // A device arrival or removal: the ids its interface name carries (0 when it carries none).
  bool deviceEvent = false;
  uint32_t vendorId = 0;
  uint32_t productId = 0;
};

// The records a window can show: the FIDO interfaces (usage page 0xF1D0), in enumeration order.
std::vector<const transport::DeviceRecord*> SelectableKeys(
    const std::vector<transport::DeviceRecord>& records);

// The identity of a record.
KeyIdentity IdentityOf(const transport::DeviceRecord& record);

// The selectable record `key` names: the one at its path unless the serials disagree, else the
// only one with its serial. Null when the key is not there.
const transport::DeviceRecord* FindKey(const std::vector<transport::DeviceRecord>& records,
                                       const KeyIdentity& key);

// The path of the key a survey shows among `records`, once more than one key is in play: the
// requested key; on a device event, a key that was not in the previous enumeration (with the
// event's ids when it has them); the key shown until now; the first selectable key. Empty when
// none is present. nullopt while at most one key was and is present and nothing was requested:
// the survey then selects by the event's ids as it always did.
std::optional<std::string> PickKeyPath(const std::vector<transport::DeviceRecord>& records,
                                       const KeyPickInput& input);

// A selector entry's menu text, "&2 Product — serial": the number as in `tolvane devices` (a
// mnemonic while there is a digit for it); an & of the label doubled to show as itself.
std::string KeyMenuItemText(size_t index, const std::string& label);

// The selector's entries for `records`, `shownPath` marked (empty: none shown).
std::vector<KeyEntry> KeyEntries(const std::vector<transport::DeviceRecord>& records,
                                 const std::string& shownPath);

}  // namespace tolvane::ui
