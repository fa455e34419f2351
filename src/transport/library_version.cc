/*
 * Gives hidapi's compile-time version string, or a fixed text without one.
 */
#include "transport/library_version.h"

#include <hidapi/hidapi.h>

namespace tolvane::transport {

std::string HidapiVersionText() {
#ifdef HID_API_VERSION_STR
  return HID_API_VERSION_STR;
#else
  return "older than 0.10";
#endif
}

}  // namespace tolvane::transport
