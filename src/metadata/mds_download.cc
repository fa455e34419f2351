/*
 * Fetches the BLOB with a libcurl that is loaded only when needed. LoadCurl opens the library
 * once, resolves six functions and runs global init. DownloadBlob then sets up an easy handle.
 * Collect appends the body to the caller's string through Sink and refuses data beyond maxBytes.
 * Progress forwards counts to the caller's callback, which may cancel. The transfer's result is
 * turned into a reason in `why`.
 */
#include "metadata/mds_download.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>

#include "tolvane_version.h"

namespace tolvane::metadata {

namespace {

// libcurl and the TLS, HTTP/2, IDN, LDAP and Kerberos libraries behind it are loaded only by
// `mds update`: linked into the program they would be relocated at every start of every command.
struct CurlApi {
  // Each pointer has the type of its curl.h declaration, so calls through it are checked against
  // the real signature.
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_perform) easyPerform = nullptr;
  decltype(&curl_easy_strerror) easyStrerror = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
};

template <typename Function>
bool Resolve(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(::dlsym(library, name));
  return *function != nullptr;
}

// The library stays loaded for the life of the process, as libcurl expects after global init.
const CurlApi* LoadCurl() {
  // Initialised once. A failure is cached as null, so later calls do not retry the load.
  static const CurlApi* api = []() -> const CurlApi* {
    void* library = nullptr;
    for (const char* name : {"libcurl.so.4", "libcurl-gnutls.so.4"}) {
      library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (library != nullptr) break;
    }
    if (library == nullptr) return nullptr;
    static CurlApi loaded;
    // Short-circuit order: global init runs only after all six symbols resolve.
    if (!Resolve(library, "curl_global_init", &loaded.globalInit) ||
        !Resolve(library, "curl_easy_init", &loaded.easyInit) ||
        !Resolve(library, "curl_easy_setopt", &loaded.easySetopt) ||
        !Resolve(library, "curl_easy_perform", &loaded.easyPerform) ||
        !Resolve(library, "curl_easy_strerror", &loaded.easyStrerror) ||
        !Resolve(library, "curl_easy_cleanup", &loaded.easyCleanup) ||
        loaded.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      return nullptr;
    }
    return &loaded;
  }();
  return api;
}

struct Sink {
  std::string* body;
  size_t maxBytes;
  bool tooLarge = false;
};

size_t Collect(char* data, size_t size, size_t count, void* context) {
  auto* sink = static_cast<Sink*>(context);
  const size_t length = size * count;
  // A chunk that would pass maxBytes is dropped whole, so the body never exceeds maxBytes. The
  // flag tells this refusal apart from other write failures.
  if (sink->body->size() + length > sink->maxBytes) {
    sink->tooLarge = true;
    return 0;  // anything short of `length` makes curl stop with CURLE_WRITE_ERROR
  }
  sink->body->append(data, length);
  return length;
}

// CURLOPT_XFERINFOFUNCTION: nonzero stops the transfer with CURLE_ABORTED_BY_CALLBACK.
int Progress(void* context, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  // Negative counts from curl are passed on as 0.
  const auto* download = static_cast<const DownloadOptions*>(context);
  const bool goOn = download->progress(static_cast<uint64_t>(received < 0 ? 0 : received),
                                       static_cast<uint64_t>(total < 0 ? 0 : total));
  return goOn ? 0 : 1;
}

struct EasyFree {
  const CurlApi* api;
  // The deleter carries the api pointer because cleanup is reachable only through the resolved
  // function.
  void operator()(CURL* curl) const { api->easyCleanup(curl); }
};

}  // namespace

bool DownloadBlob(const DownloadOptions& options, std::string* body, std::string* why) {
  const CurlApi* api = LoadCurl();
  if (api == nullptr) {
    *why = "libcurl (libcurl.so.4) could not be loaded; install the libcurl4 package";
    return false;
  }
  std::unique_ptr<CURL, EasyFree> curl(api->easyInit(), EasyFree{api});
  if (!curl) {
    *why = "libcurl could not start";
    return false;
  }
  // Cleared first, since Collect only appends and checks the size against what is already there.
  body->clear();
  Sink sink{body, options.maxBytes};
  // Zeroed so that an empty first byte afterwards means curl wrote no message.
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  api->easySetopt(c, CURLOPT_URL, options.url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
  api->easySetopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // The first request may use http or https, and a redirect only https. The two branches set the
  // same lists in string and bitmask form.
  api->easySetopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
#else
  api->easySetopt(c, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
  api->easySetopt(c, CURLOPT_REDIR_PROTOCOLS, CURLPROTO_HTTPS);
#endif
  api->easySetopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  api->easySetopt(c, CURLOPT_MAXREDIRS, 3L);
  api->easySetopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api->easySetopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // An HTTP status of 400 or above fails the transfer instead of being collected.
  api->easySetopt(c, CURLOPT_FAILONERROR, 1L);
  api->easySetopt(c, CURLOPT_TIMEOUT, options.timeoutSeconds);
  api->easySetopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
  // Keeps curl's timeouts from using signals.
  api->easySetopt(c, CURLOPT_NOSIGNAL, 1L);
  api->easySetopt(c, CURLOPT_USERAGENT, "tolvane/" TOLVANE_VERSION_TEXT);
  api->easySetopt(c, CURLOPT_WRITEFUNCTION, Collect);
  api->easySetopt(c, CURLOPT_WRITEDATA, &sink);
  api->easySetopt(c, CURLOPT_ERRORBUFFER, error);
  if (options.progress) {
    api->easySetopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    api->easySetopt(c, CURLOPT_XFERINFODATA, &options);
    api->easySetopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  const CURLcode result = api->easyPerform(c);
  // Checked before `result`, because Collect's refusal also surfaces as a curl error. On this path
  // `body` keeps what was collected up to the limit.
  if (sink.tooLarge) {
    *why = "the answer is larger than " + std::to_string(options.maxBytes) + " bytes";
    return false;
  }
  if (result == CURLE_ABORTED_BY_CALLBACK) {
    *why = "cancelled";
    body->clear();
    return false;
  }
  if (result != CURLE_OK) {
    *why = error[0] != '\0' ? std::string(error) : std::string(api->easyStrerror(result));
    body->clear();
    return false;
  }
  return true;
}

}  // namespace tolvane::metadata
