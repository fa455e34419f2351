#pragma once

// Where a value of the metadata payload sits, as far as the report keeps it.

#include <string_view>

namespace tolvane::metadata::payload {

// What a value is, as far as the payload's shape matters; kSkip for everything not kept.
enum class Place {
  kSkip,
  kRoot,
  kNo,
  kNextUpdate,
  kEntries,
  kEntry,
  kAaguid,
  kKeyIds,
  kReports,
  kReport,
  kStatus,
  kEffectiveDate,
  kStatement,
  kDescription,
  kVersion,
  kIcon,
  kTypes,
  kRoots,
  // The elements of the three lists of strings above.
  kKeyId,
  kType,
  kRootCertificate,
};

// Where a member named `name` of an object at `parent` is.
Place MemberPlace(Place parent, std::string_view name);

}  // namespace tolvane::metadata::payload
