#pragma once

#include <string>

namespace tolvane::transport {

// The hidapi version this build was compiled against, "0.13.1" say.
std::string HidapiVersionText();

}  // namespace tolvane::transport
