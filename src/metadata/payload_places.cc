/*
 * Maps a member name under a known parent place to the place of its value, so a payload reader can
 * tell which members to keep and which to skip.
 */
#include "metadata/payload_places.h"

namespace tolvane::metadata::payload {

Place MemberPlace(Place parent, std::string_view name) {
  // Names match exactly and case-sensitively. Any other parent, such as kNo or kEntries, gives
  // kSkip for every name, and so does an unknown name. Example: "icon" under kEntry is kSkip,
  // since only kStatement keeps it.
  switch (parent) {
    case Place::kRoot:
      if (name == "no") return Place::kNo;
      if (name == "nextUpdate") return Place::kNextUpdate;
      if (name == "entries") return Place::kEntries;
      break;
    case Place::kEntry:
      if (name == "aaguid") return Place::kAaguid;
      if (name == "attestationCertificateKeyIdentifiers") return Place::kKeyIds;
      if (name == "statusReports") return Place::kReports;
      if (name == "metadataStatement") return Place::kStatement;
      break;
    case Place::kReport:
      if (name == "status") return Place::kStatus;
      if (name == "effectiveDate") return Place::kEffectiveDate;
      break;
    case Place::kStatement:
      if (name == "description") return Place::kDescription;
      if (name == "authenticatorVersion") return Place::kVersion;
      if (name == "icon") return Place::kIcon;
      if (name == "attestationTypes") return Place::kTypes;
      if (name == "attestationRootCertificates") return Place::kRoots;
      break;
    default: break;
  }
  return Place::kSkip;
}

}  // namespace tolvane::metadata::payload
