#include "metadata/mds_download.h"

namespace tolvane::metadata {

// The Windows build carries no HTTP client: the BLOB is fetched by the user and read with
// --mds FILE, which verifies it the same way.
bool DownloadBlob(const DownloadOptions& /*options*/, std::string* body, std::string* why) {
  body->clear();
  *why =
      "downloading is not available in this build of tolvane; download the BLOB with a browser "
      "and pass it with --mds FILE";
  return false;
}

}  // namespace tolvane::metadata
