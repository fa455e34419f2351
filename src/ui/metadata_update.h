#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "metadata/mds_download.h"
#include "model/metadata_values.h"

namespace tolvane::ui {

// Where the window's "Update FIDO metadata" downloads from and what it checks the BLOB against.
struct MetadataUpdateOptions {
  std::string url;       // empty: the FIDO Metadata Service
  std::string rootPath;  // empty: Debian's copy of the service's root
  std::string keepPath;  // empty: the cache file every command reads (metadata::CachePath)
  // The download itself; null for metadata::DownloadBlob. Tests give their own.
  std::function<bool(const metadata::DownloadOptions&, std::string* body, std::string* why)>
      download;
};

struct MetadataUpdateResult {
  bool updated = false;
  bool cancelled = false;
  std::shared_ptr<const model::MetadataBlob> blob;  // the verified BLOB when updated
  std::string keptPath;
  std::string error;  // why not, when not updated
};

// Downloads the BLOB, verifies it against the root and only then keeps it owner-only in place
// of the kept one, as `tolvane mds update` does: a refused or cancelled download leaves the
// kept BLOB as it was. `progress` is told the bytes received and announced (0 while unknown);
// `cancel`, once set, stops the download. Blocks: run it on the worker.
MetadataUpdateResult UpdateMetadata(const MetadataUpdateOptions& options,
                                    const std::function<void(uint64_t, uint64_t)>& progress,
                                    const std::atomic<bool>& cancel);

// The status line while it downloads: "Downloading the FIDO metadata… 1.2 MB of 3.4 MB".
std::string DownloadProgressText(uint64_t received, uint64_t total);
// The status line after it: what the kept BLOB is, or why there is none new.
std::string MetadataUpdateStatusText(const MetadataUpdateResult& result);

}  // namespace tolvane::ui
