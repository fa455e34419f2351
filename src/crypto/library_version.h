#pragma once

#include <string>

namespace tolvane::crypto {

// The version of the mbedTLS library in use, as it reports itself ("2.28.3").
std::string MbedTlsVersionText();

}  // namespace tolvane::crypto
