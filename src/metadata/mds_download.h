#pragma once

#include <cstddef>
#include <string>

namespace tolvane::metadata {

inline constexpr char kDefaultMdsUrl[] = "https://mds3.fidoalliance.org/";

struct DownloadOptions {
  std::string url = kDefaultMdsUrl;
  size_t maxBytes = 32 * 1024 * 1024;
  long timeoutSeconds = 60;  // the whole transfer
};

// Fetches the BLOB at `options.url` with libcurl: HTTP(S) only, TLS peer and host verified,
// at most three redirects, the body refused beyond `maxBytes`, an HTTP error status or a body
// shorter than announced an error. False with the reason in `why`.
bool DownloadBlob(const DownloadOptions& options, std::string* body, std::string* why);

}  // namespace tolvane::metadata
