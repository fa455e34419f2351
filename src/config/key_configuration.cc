#include "config/key_configuration.h"

#include <span>

#include "config/config_block_report.h"
#include "protocol/iso7816.h"
#include "transport/gateway.h"

namespace tolvane::config {

namespace {

// Zero-fills the block first: the decoding reads the bytes after a short answer as zeros.
bool ReadBlock(transport::HidDeviceList& session, std::span<const uint8_t> command,
               ConfigBlock& block, size_t& length) {
  block.fill(0);
  length = block.size();
  const uint16_t status =
      transport::SendVendorMessage(session.session(), command, block.data(), &length);
  return status == protocol::kSwSuccess;
}

}  // namespace

std::vector<model::ConfigurationItem> ReadKeyConfiguration(transport::HidDeviceList& session) {
  ConfigBlock block{};
  size_t length = 0;
  if (!ReadBlock(session, ConfigReadCommand, block, length) &&
      !ReadBlock(session, ConfigReadFallbackCommand, block, length)) {
    return {};
  }
  return DecodeConfigurationBlock(block, length);
}

}  // namespace tolvane::config
