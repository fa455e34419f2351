/*
 * Reads and writes answer scripts as a two-byte big-endian length followed by that many bytes;
 * parsing stops once fewer than two bytes remain, so a single trailing byte is dropped.
 */
#include "answer_script.h"

#include <algorithm>

namespace tolvane::fuzz {

AnswerScript ParseAnswerScript(std::span<const uint8_t> bytes) {
  AnswerScript answers;
  size_t at = 0;
  while (at + 2 <= bytes.size()) {
    const size_t length = size_t{bytes[at]} << 8 | bytes[at + 1];
    at += 2;
    // Clamped to what is left: a length of 10 with 4 bytes remaining yields a 4-byte answer and
    // ends the loop.
    const size_t take = std::min(length, bytes.size() - at);
    answers.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + take));
    at += take;
  }
  return answers;
}

std::vector<uint8_t> EncodeAnswerScript(const AnswerScript& answers) {
  std::vector<uint8_t> bytes;
  for (const std::vector<uint8_t>& answer : answers) {
    // Longer answers are cut to 65535 bytes, the most the prefix can state.
    const size_t length = std::min<size_t>(answer.size(), 0xFFFF);
    bytes.push_back(static_cast<uint8_t>(length >> 8));
    bytes.push_back(static_cast<uint8_t>(length));
    bytes.insert(bytes.end(), answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(length));
  }
  return bytes;
}

}  // namespace tolvane::fuzz
