#pragma once

#include <mbedtls/x509.h>

#include "crypto/x509_parse.h"

namespace tolvane::crypto {

// A time mbedTLS read from a certificate or a CRL.
inline CertificateTime TimeOf(const mbedtls_x509_time& t) {
  return {t.year, t.mon, t.day, t.hour, t.min, t.sec};
}

}  // namespace tolvane::crypto
