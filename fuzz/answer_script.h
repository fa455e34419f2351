#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tolvane::fuzz {

// A key's answers to successive CTAPHID messages, as a fuzz input carries them: each answer is a
// two-byte big-endian length and that many bytes (the last one may be cut short by the input's
// end). An answer is the whole message payload: data and status word for MSG, status byte and
// CBOR for a CTAP2 command.
using AnswerScript = std::vector<std::vector<uint8_t>>;

AnswerScript ParseAnswerScript(std::span<const uint8_t> bytes);
std::vector<uint8_t> EncodeAnswerScript(const AnswerScript& answers);

}  // namespace tolvane::fuzz
