#pragma once

#include "ui/key_identity.h"

namespace tolvane::ui {

// The commands of the window's logic, by name. A double-click on a row, a menu item and the
// command line each come to one of these; a view only maps its own events onto them.
enum class WindowCommand {
  kNone,
  kRefresh,               // the survey of the current choice of key
  kFetchFido2,            // the FIDO2 test registration, after the user confirms
  kFetchU2f,              // the U2F test registration, after the user confirms
  kExportCertificate,     // one kept certificate, opened by the desktop
  kOpenMetadataExplorer,  // the metadata page of the surveyed key's AAGUID
  kSelectKey,             // the survey of another present key, which stays the choice
};

// What a double-click on a row asks for, worked out from the lists when it happens and run
// later on the window's worker.
struct RowCommand {
  WindowCommand command = WindowCommand::kNone;
  int listId = 0;
  // The row that was double-clicked; -1 for none.
  int row = -1;
  // kExportCertificate: the report's certificate of the row.
  int certificate = -1;
  // kSelectKey: the key chosen.
  KeyIdentity key{};
};

}  // namespace tolvane::ui
