#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/survey_values.h"
#include "transport/key_session.h"

namespace tolvane::config {

// Reads the configuration block of our keys (CLA 80, INS E3, P1 EE, P2 80, Le 00).
inline constexpr std::array<uint8_t, 5> ConfigReadCommand{0x80, 0xE3, 0xEE, 0x80, 0x00};
// Tried when the key refuses ConfigReadCommand.
inline constexpr std::array<uint8_t, 5> ConfigReadFallbackCommand{0x80, 0x97, 0x00, 0x80, 0x00};

// Reads the configuration block from the key of `session` and decodes its items. A key
// that refuses both reads gives none.
std::vector<model::ConfigurationItem> ReadKeyConfiguration(transport::KeySession& session);

}  // namespace tolvane::config
