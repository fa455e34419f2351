#include "crypto/library_version.h"

#include <mbedtls/version.h>

namespace tolvane::crypto {

std::string MbedTlsVersionText() {
  // The linked library's, which may be newer than the headers this was built with.
  char text[18] = {};
  mbedtls_version_get_string(text);
  return text;
}

}  // namespace tolvane::crypto
