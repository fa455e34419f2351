/*
 * Chooses and labels the keys the window offers. SelectableKeys narrows the enumerated records to
 * FIDO interfaces, and the other functions work on that list: FindKey finds a remembered
 * KeyIdentity again, PickKeyPath decides which key to show after an enumeration, and KeyEntries
 * and KeyMenuItemText build the selector's labels. The pointers returned point into the caller's
 * records vector and stay valid only while that vector is unchanged.
 */
#include "ui/key_selection.h"

#include <algorithm>

#include "base/text.h"
#include "protocol/ctaphid.h"
#include "ui/survey_status.h"

namespace tolvane::ui {
namespace {

bool Contains(const std::vector<std::string>& paths, const std::string& path) {
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Whether the event's ids (when it has both) are the record's.
bool MatchesEvent(const transport::DeviceRecord& record, const KeyPickInput& input) {
  // An id of 0 counts as unknown, so an event lacking either id matches every record.
  if (input.vendorId == 0 || input.productId == 0) return true;
  return record.vendorId == input.vendorId && record.productId == input.productId;
}

}  // namespace

std::vector<const transport::DeviceRecord*> SelectableKeys(
    const std::vector<transport::DeviceRecord>& records) {
  std::vector<const transport::DeviceRecord*> keys;
  for (const transport::DeviceRecord& record : records) {
    // Only interfaces on the FIDO usage page can be picked; every other record is left out.
    if (record.usagePage == protocol::kFidoUsagePage) keys.push_back(&record);
  }
  return keys;
}

KeyIdentity IdentityOf(const transport::DeviceRecord& record) {
  return {record.path, record.serial};
}

const transport::DeviceRecord* FindKey(const std::vector<transport::DeviceRecord>& records,
                                       const KeyIdentity& key) {
  const std::vector<const transport::DeviceRecord*> keys = SelectableKeys(records);
  for (const transport::DeviceRecord* record : keys) {
    // An empty serial on either side does not block a path match, since such a key can be known
    // only by its path.
    const bool serialsAgree =
        key.serial.empty() || record->serial.empty() || key.serial == record->serial;
    if (record->path == key.path && serialsAgree) return record;
  }
  // Without a serial nothing is left to match on.
  if (key.serial.empty()) return nullptr;
  // Moved to another port: its serial finds it, unless two keys claim the same one.
  const transport::DeviceRecord* found = nullptr;
  for (const transport::DeviceRecord* record : keys) {
    if (record->serial != key.serial) continue;
    // A second key with the same serial makes the match ambiguous, so none is returned.
    if (found != nullptr) return nullptr;
    found = record;
  }
  return found;
}

std::optional<std::string> PickKeyPath(const std::vector<transport::DeviceRecord>& records,
                                       const KeyPickInput& input) {
  const std::vector<const transport::DeviceRecord*> keys = SelectableKeys(records);
  // With at most one key now and at most one before there is nothing to choose; nullopt tells the
  // caller no pick is made unless a key was requested.
  const bool severalKeys = keys.size() > 1 || input.previousPaths.size() > 1;
  if (!severalKeys && !input.requested) return std::nullopt;

  // Preference order: the requested key, then a key that arrived with the device event, then the
  // current key, then the first listed.
  if (input.requested) {
    if (const transport::DeviceRecord* found = FindKey(records, *input.requested)) {
      return found->path;
    }
  }
  if (input.deviceEvent) {
    // Like the selection by ids, the last of several matches; usually there is one.
    const transport::DeviceRecord* arrived = nullptr;
    for (const transport::DeviceRecord* record : keys) {
      // An arrival is a key whose path was absent before and whose ids match the event's; the last
      // such key wins.
      if (!Contains(input.previousPaths, record->path) && MatchesEvent(*record, input)) {
        arrived = record;
      }
    }
    if (arrived != nullptr) return arrived->path;
  }
  if (input.current) {
    if (const transport::DeviceRecord* found = FindKey(records, *input.current)) {
      return found->path;
    }
  }
  // An empty path, unlike nullopt, means there is no key to show.
  if (keys.empty()) return std::string();
  return keys.front()->path;
}

std::string KeyMenuItemText(size_t index, const std::string& label) {
  // The first nine items get an & mnemonic on their digit: index 0 gives "&1 ", while index 9
  // gives "10 " with none. Each & in the label is doubled so it shows as is: "A&B" becomes "A&&B".
  std::string text = (index < 9 ? "&" : "") + std::to_string(index + 1) + " ";
  for (const char c : label) {
    if (c == '&') text += '&';
    text += c;
  }
  return text;
}

std::vector<KeyEntry> KeyEntries(const std::vector<transport::DeviceRecord>& records,
                                 const std::string& shownPath) {
  const std::vector<const transport::DeviceRecord*> keys = SelectableKeys(records);
  std::vector<KeyEntry> entries;
  entries.reserve(keys.size());
  for (const transport::DeviceRecord* record : keys) {
    // A serial that two present keys report (clones, software keys) tells them apart no better
    // than the product name: the path does.
    const auto sameSerial = std::count_if(keys.begin(), keys.end(), [record](const auto* other) {
      return other->serial == record->serial;
    });
    const std::string where = !record->serial.empty() && sameSerial == 1
                                  ? record->serial
                                  : base::SanitizeUntrustedText(record->path);
    KeyEntry entry;
    entry.identity = IdentityOf(*record);
    entry.label = KeyDisplayName(record->productName, record->vendorId, record->productId) +
                  " \u2014 " + where;
    // An empty shownPath marks no entry as shown.
    entry.shown = !shownPath.empty() && record->path == shownPath;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace tolvane::ui
