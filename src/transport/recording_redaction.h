#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tolvane::transport {

// Which payload bytes of one whole CTAPHID message a recording may not keep: one flag per byte,
// or an empty vector when it may keep them all.
//
// To the key: every authenticatorClientPIN request but getPINRetries and getUVRetries (the rest
// carry key agreement, PIN hashes and new PINs) after its command byte, and the
// pinAuth/pinUvAuthParam of the commands that carry one. `answerSensitive` is set for the
// clientPIN requests whose answer must be hidden too (key agreement, tokens).
std::vector<bool> RedactRequest(uint8_t command, std::span<const uint8_t> payload,
                                bool* answerSensitive);

// From the key: an answer to a request RedactRequest called sensitive keeps its status byte and
// nothing else. Keepalives and error frames carry nothing secret and are kept.
std::vector<bool> RedactAnswer(uint8_t command, std::span<const uint8_t> payload,
                               bool requestSensitive);

}  // namespace tolvane::transport
