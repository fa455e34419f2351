#include "metadata/mds_download.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tolvane::metadata {

namespace {

struct Sink {
  std::string* body;
  size_t maxBytes;
  bool tooLarge = false;
};

size_t Collect(char* data, size_t size, size_t count, void* context) {
  auto* sink = static_cast<Sink*>(context);
  const size_t length = size * count;
  if (sink->body->size() + length > sink->maxBytes) {
    sink->tooLarge = true;
    return 0;  // anything short of `length` makes curl stop with CURLE_WRITE_ERROR
  }
  sink->body->append(data, length);
  return length;
}

struct EasyFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

}  // namespace

bool DownloadBlob(const DownloadOptions& options, std::string* body, std::string* why) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, EasyFree> curl(curl_easy_init());
  if (!curl) {
    *why = "libcurl could not start";
    return false;
  }
  body->clear();
  Sink sink{body, options.maxBytes};
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, options.url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
#else
  curl_easy_setopt(c, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS, CURLPROTO_HTTPS);
#endif
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, options.timeoutSeconds);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "tolvane/1.0");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  const CURLcode result = curl_easy_perform(c);
  if (sink.tooLarge) {
    *why = "the answer is larger than " + std::to_string(options.maxBytes) + " bytes";
    return false;
  }
  if (result != CURLE_OK) {
    *why = error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(result));
    body->clear();
    return false;
  }
  return true;
}

}  // namespace tolvane::metadata
