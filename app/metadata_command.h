#pragma once

#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "model/metadata_values.h"
#include "model/ports.h"

namespace tolvane::app {

// The FIDO metadata of one survey or fetch run: the BLOB to use, or why none is used although
// one was asked for (--mds FILE) or kept ("the metadata is refused: ..."). Empty both when no
// BLOB was there to use.
struct RunMetadata {
  std::shared_ptr<const model::MetadataBlob> blob;
  std::string notUsed;
};

// The demo's (--demo --mds-demo), or the BLOB of --mds FILE for this run only, or else the kept
// one if there is one, judged at --mds-at or now. Never fails: a run goes on without metadata
// that is missing, unreadable or refused, and `prompts` get a warning saying why. A BLOB past
// its nextUpdate is used with a warning.
RunMetadata LoadRunMetadata(const Options& options, model::Prompts& prompts);

// Verifies the BLOB in `path` and keeps it as the default (mds import; the window's "Load FIDO
// metadata"). False with the reason when it cannot be read, is refused or cannot be kept;
// `warnings` are worth showing even on success.
bool ImportMetadata(const Options& options, const std::string& path,
                    std::shared_ptr<const model::MetadataBlob>* blob,
                    std::vector<std::string>* warnings, std::string* error);

// tolvane mds update | mds info [FILE] | mds import FILE; the exit status.
int RunMds(const Options& options);

}  // namespace tolvane::app
