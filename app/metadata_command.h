#pragma once

#include <memory>
#include <string>

#include "command_line.h"
#include "model/metadata_values.h"
#include "model/ports.h"

namespace tolvane::app {

// The FIDO metadata a survey or fetch run uses: the demo's (--demo --mds-demo), the BLOB of
// --mds FILE (kept as the default once it verified), or else the kept one if there is one.
// A kept BLOB that no longer verifies is left unused with a warning; a --mds FILE that does
// not verify is an error (false, the reason in `error`). A BLOB past its nextUpdate is used
// with a warning through `prompts`.
bool LoadRunMetadata(const Options& options, model::Prompts& prompts,
                     std::shared_ptr<const model::MetadataBlob>* blob, std::string* error);

// tolvane mds update | mds info [FILE]; the exit status.
int RunMds(const Options& options);

}  // namespace tolvane::app
