#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tolvane::metadata {

inline constexpr char kDefaultMdsUrl[] = "https://mds3.fidoalliance.org/";

struct DownloadOptions {
  std::string url = kDefaultMdsUrl;
  size_t maxBytes = 32 * 1024 * 1024;
  long timeoutSeconds = 60;  // the whole transfer
  // Called now and then while the transfer runs (also while it waits for the server) with the
  // bytes received and the total announced (0 while unknown); returning false stops it, and the
  // download fails with "cancelled". Null for none.
  std::function<bool(uint64_t received, uint64_t total)> progress;
};

// Fetches the BLOB at `options.url` with libcurl: HTTP(S) only, TLS peer and host verified,
// at most three redirects, the body refused beyond `maxBytes`, an HTTP error status or a body
// shorter than announced an error. False with the reason in `why`.
bool DownloadBlob(const DownloadOptions& options, std::string* body, std::string* why);

}  // namespace tolvane::metadata
