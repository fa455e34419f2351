#include "config/key_configuration.h"

#include <algorithm>
#include <span>

#include "config/config_block_report.h"
#include "protocol/iso7816.h"
#include "transport/gateway.h"

namespace tolvane::config {

namespace {

// Zero-fills the block first: the decoding reads the bytes after a short answer as zeros. An
// answer longer than a configuration block is none.
bool ReadBlock(transport::KeySession& session, std::span<const uint8_t> command, ConfigBlock& block,
               size_t& length) {
  block.fill(0);
  const base::Result<transport::VendorAnswer> answer =
      transport::SendVendorMessage(session, command);
  if (!answer || !answer->ok() || answer->data.size() > block.size()) return false;
  std::copy(answer->data.begin(), answer->data.end(), block.begin());
  length = answer->data.size();
  return true;
}

}  // namespace

std::vector<model::ConfigurationItem> ReadKeyConfiguration(transport::KeySession& session) {
  ConfigBlock block{};
  size_t length = 0;
  if (!ReadBlock(session, ConfigReadCommand, block, length) &&
      !ReadBlock(session, ConfigReadFallbackCommand, block, length)) {
    return {};
  }
  return DecodeConfigurationBlock(block, length);
}

}  // namespace tolvane::config
