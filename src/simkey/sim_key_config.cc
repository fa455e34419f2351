/*
 * Builds AnswerRule values for each of the three RuleAction kinds. Each factory fills only the
 * fields that its action reads, and every other field keeps its struct default, so a Drop rule
 * carries an empty payload and status 0.
 */
#include "simkey/sim_key_config.h"

namespace tolvane::simkey {

AnswerRule AnswerRule::Replace(uint8_t command, std::vector<uint8_t> prefix,
                               std::vector<uint8_t> payload, int uses) {
  AnswerRule rule;
  rule.command = command;
  rule.prefix = std::move(prefix);
  rule.action = RuleAction::kReplace;
  rule.payload = std::move(payload);
  // ApplyOverrides decrements only a positive count, so both -1 and 0 keep the rule forever.
  rule.uses = uses;
  return rule;
}

AnswerRule AnswerRule::Refuse(uint8_t command, std::vector<uint8_t> prefix, uint16_t status,
                              int uses) {
  AnswerRule rule;
  rule.command = command;
  rule.prefix = std::move(prefix);
  rule.action = RuleAction::kRefuse;
  rule.status = status;
  rule.uses = uses;
  return rule;
}

AnswerRule AnswerRule::Drop(uint8_t command, std::vector<uint8_t> prefix, int uses) {
  AnswerRule rule;
  rule.command = command;
  rule.prefix = std::move(prefix);
  rule.action = RuleAction::kDrop;
  rule.uses = uses;
  return rule;
}

}  // namespace tolvane::simkey
