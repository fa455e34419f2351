/*
 * Checks what the recorder hides from a CTAPHID exchange: RedactRequest and RedactAnswer are
 * tested on single messages, then a whole PIN-protected fetch against a simulated key is recorded
 * through RecordingPort and the file is searched for every secret the exchange used. The key's own
 * list of received requests supplies the secret values, and a wrapping PIN protocol supplies the
 * shared secret that no message carries. Messages are also reassembled across packets before the
 * search.
 */
#include "transport/recording_redaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/secure_buffer.h"
#include "base/text.h"
#include "cbor/cbor_reader.h"
#include "crypto/digest.h"
#include "ctap/pin_protocol.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "support/fake_ports.h"
#include "transport/recording_format.h"
#include "transport/recording_port.h"
#include "transport/recording_sink.h"
#include "transport/replay_port.h"
#include "ui/window_logic.h"

namespace tolvane::transport {
namespace {

// Lists the indices a redaction mask marks, so a mask can be compared with a Range result.
std::vector<size_t> Hidden(const std::vector<bool>& mask) {
  std::vector<size_t> hidden;
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i]) hidden.push_back(i);
  }
  return hidden;
}

// Half-open: Range(1, 6) is indices 1 to 5.
std::vector<size_t> Range(size_t from, size_t to) {
  std::vector<size_t> range;
  for (size_t i = from; i < to; ++i) range.push_back(i);
  return range;
}

TEST(RecordingRedactionTest, HidesPinMaterialAndPinAuthOnly) {
  // makeCredential {1: h'AABB', 8: h'11223344'}: the pinAuth content is bytes 9 to 12.
  const std::vector<uint8_t> makeCredential = {0x01, 0xA2, 0x01, 0x42, 0xAA, 0xBB,
                                               0x08, 0x44, 0x11, 0x22, 0x33, 0x44};
  // In each case byte 0, the command byte of the payload, stays visible; clientPIN requests other
  // than the two retries queries hide their whole CBOR map and mark the answer sensitive. For
  // makeCredential, Range(8, 12) leaves key 0x08 and the 0x44 header (a CBOR byte string of four)
  // visible and hides just the four content bytes.
  const struct {
    const char* name;
    uint8_t command;
    std::vector<uint8_t> payload;
    std::vector<size_t> hidden;
    bool answerSensitive;
  } cases[] = {
      {"getPINRetries", 0x90, {0x06, 0xA2, 0x01, 0x01, 0x02, 0x01}, {}, false},
      {"getUVRetries", 0x90, {0x06, 0xA2, 0x01, 0x01, 0x02, 0x07}, {}, false},
      {"getKeyAgreement", 0x90, {0x06, 0xA2, 0x01, 0x01, 0x02, 0x02}, Range(1, 6), true},
      {"getPINToken", 0x90, {0x06, 0xA2, 0x01, 0x01, 0x02, 0x05}, Range(1, 6), true},
      {"token using UV", 0x90, {0x06, 0xA2, 0x01, 0x01, 0x02, 0x06}, Range(1, 6), true},
      {"token using PIN", 0x90, {0x06, 0xA2, 0x01, 0x01, 0x02, 0x09}, Range(1, 6), true},
      {"setPIN", 0x90, {0x06, 0xA2, 0x01, 0x01, 0x02, 0x03}, Range(1, 6), true},
      {"clientPIN we cannot read", 0x90, {0x06, 0xFF, 0x00}, Range(1, 3), true},
      {"makeCredential", 0x90, makeCredential, Range(8, 12), false},
      {"makeCredential without pinAuth", 0x90, {0x01, 0xA1, 0x01, 0x42, 0xAA, 0xBB}, {}, false},
      {"getInfo", 0x90, {0x04}, {}, false},
      // The same bytes in an APDU are no CTAP2 request.
      {"APDU", 0x83, {0x06, 0xA2, 0x01, 0x01, 0x02, 0x05}, {}, false},
  };
  // answerSensitive starts opposite to the expected value, so each case proves RedactRequest sets
  // it and does not merely leave it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool answerSensitive = !c.answerSensitive;
    EXPECT_EQ(Hidden(RedactRequest(c.command, c.payload, &answerSensitive)), c.hidden);
    EXPECT_EQ(answerSensitive, c.answerSensitive);
  }
  // A status byte then a CBOR map: a sensitive answer hides everything after the status and an
  // ordinary one nothing, while the keepalive under command 0xBB stays whole even when the answer
  // is sensitive.
  const std::vector<uint8_t> answer = {0x00, 0xA1, 0x02, 0x50};
  EXPECT_EQ(Hidden(RedactAnswer(0x90, answer, true)), Range(1, 4));
  EXPECT_TRUE(Hidden(RedactAnswer(0x90, answer, false)).empty());
  const std::vector<uint8_t> keepalive = {0x02};
  EXPECT_TRUE(Hidden(RedactAnswer(0xBB, keepalive, true)).empty());
}

// PIN protocol one that keeps a copy of the shared secret it agrees, so the test can look for it.
class SecretKeepingProtocol : public ctap::PinUvAuthProtocol {
 public:
  uint32_t Number() const override { return inner_.Number(); }
  base::Status DeriveSharedSecret(std::span<const uint8_t> response,
                                  ctap::PinKeyMaterial* material) const override {
    const base::Status result = inner_.DeriveSharedSecret(response, material);
    secret.assign(material->sharedSecret.span().begin(), material->sharedSecret.span().end());
    return result;
  }
  base::Status EncryptPinHash(const base::SecureBuffer& sharedSecret,
                              const base::SecureBuffer& pinHash,
                              base::SecureBuffer* pinHashEnc) const override {
    return inner_.EncryptPinHash(sharedSecret, pinHash, pinHashEnc);
  }
  base::Status DecryptToken(const base::SecureBuffer& sharedSecret,
                            std::span<const uint8_t> encrypted,
                            base::SecureBuffer* token) const override {
    return inner_.DecryptToken(sharedSecret, encrypted, token);
  }
  std::vector<uint8_t> Authenticate(const base::SecureBuffer& token,
                                    std::span<const uint8_t> message) const override {
    return inner_.Authenticate(token, message);
  }
  // Filled by DeriveSharedSecret after the inner call, whatever status that call returns; mutable
  // because the protocol's methods are const.
  mutable std::vector<uint8_t> secret;

 private:
  // Every method forwards here, so the key sees plain protocol one.
  ctap::PinProtocolOne inner_;
};

// HexUpper lowercased, to match the lowercase hex the recording writes.
std::string Hex(std::span<const uint8_t> bytes) {
  std::string hex = base::HexUpper(bytes);
  std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return std::tolower(c); });
  return hex;
}

// Every message of the recording reassembled as hex, hidden bytes as "xx", so that a secret
// split over two packets is found as well as one inside a packet.
std::vector<std::string> MessagesAsHex(const std::string& text) {
  Recording recording;
  std::string error;
  // EXPECT and not ASSERT: gtest's fatal assertions return from the function, which a function
  // returning a vector cannot do.
  EXPECT_TRUE(ParseRecording(text, &recording, &error)) << error;
  std::vector<std::string> messages;
  for (const auto& exchange : RecordedExchanges(recording)) {
    for (const ReplayPort::Message* message : {&exchange.request, &exchange.answer}) {
      std::string hex;
      for (size_t i = 0; i < message->payload.size(); ++i) {
        // Positions past the end of the mask count as shown.
        const bool hidden = i < message->redacted.size() && message->redacted[i];
        hex += hidden ? "xx" : Hex(std::span(&message->payload[i], 1));
      }
      messages.push_back(hex);
    }
  }
  return messages;
}

TEST(RecordingRedactionTest, APinFetchLeavesNoSecretInTheFile) {
  const std::string pin = "123456";
  auto key = std::make_shared<simkey::SimulatedKey>(simkey::DemoProfile());
  std::string text;
  // The recorder sits between the session and the simulated key, so every report of the fetch
  // passes through it into text.
  auto recorder = std::make_shared<RecordingPort>(key, std::make_unique<testing::StringSink>(&text),
                                                  "1.0", "2026-01-01T00:00:00Z");
  HidDeviceList session(recorder);
  test_support::FakePorts ports;
  ui::WindowLogic logic(session, ports.prompts, ports.shell, ports.clock);
  // The scripted answer and PIN are what the prompts hand the fetch when it asks for them.
  ports.prompts.ScriptAnswer(true);
  ports.prompts.ScriptPin(pin);
  ASSERT_EQ(logic.GetDeviceState("", ""), survey::SurveyOutcome::kSurveyed);
  ASSERT_GT(logic.FetchFido2().certificatesRendered, 0);
  // Read from the key itself, to have the fetch's token value to search the file for.
  const base::SecureBuffer fetchToken = key->PinTokenForTest();

  // One more token, through a protocol (one) that shows us the shared secret it agreed.
  SecretKeepingProtocol protocol;
  base::SecureBuffer pinBuffer(std::span(reinterpret_cast<const uint8_t*>(pin.data()), pin.size()));
  const base::Result<base::SecureBuffer> token =
      ctap::GetPinToken(session.session(), pinBuffer, protocol);
  ASSERT_TRUE(token.ok());
  ASSERT_EQ(protocol.secret.size(), 32u);
  // Finish completes the text, so the searches below run only after it.
  ASSERT_TRUE(recorder->Finish());

  // The pinAuth the key received, the clientDataHash beside it (no secret), and the encrypted
  // PIN hashes of both getPINToken requests.
  std::vector<uint8_t> pinAuth, clientDataHash;
  std::vector<std::vector<uint8_t>> pinHashEncs;
  // The key keeps each request as it received it: byte 0 is the command and the CBOR map follows
  // it.
  for (const simkey::SimRequest& request : key->Requests()) {
    if (request.command != 0x90 || request.payload.empty()) continue;
    const cbor::CborView map(std::span(request.payload).subspan(1));
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    // clientPIN requests (first byte 0x06) that carry key 6 give the encrypted PIN hashes; every
    // makeCredential (first byte 0x01) must hold keys 8 and 1, and the last one read is kept.
    if (request.payload[0] == 0x06 &&
        cbor::GetByteString(cbor::FindByIntKey(map, 6), &bytes, &length)) {
      pinHashEncs.emplace_back(bytes, bytes + length);
    }
    if (request.payload[0] != 0x01) continue;
    ASSERT_TRUE(cbor::GetByteString(cbor::FindByIntKey(map, 8), &bytes, &length));
    pinAuth.assign(bytes, bytes + length);
    ASSERT_TRUE(cbor::GetByteString(cbor::FindByIntKey(map, 1), &bytes, &length));
    clientDataHash.assign(bytes, bytes + length);
  }
  // The demo key prefers protocol two: the fetch's pinUvAuthParam is a whole HMAC.
  ASSERT_EQ(pinAuth.size(), 32u);
  // One encrypted PIN hash each for the fetch and for the second token.
  ASSERT_EQ(pinHashEncs.size(), 2u);
  const auto pinHash =
      crypto::Sha256(std::span(reinterpret_cast<const uint8_t*>(pin.data()), pin.size()));

  const struct {
    const char* name;
    std::string hex;
  } secrets[] = {
      {"PIN", Hex(std::span(reinterpret_cast<const uint8_t*>(pin.data()), pin.size()))},
      {"PIN hash (the half that is sent)", Hex(std::span(pinHash).first(16))},
      {"shared secret", Hex(protocol.secret)},
      {"token of the fetch", Hex(fetchToken.span())},
      {"second token", Hex(token->span())},
      {"pinAuth", Hex(pinAuth)},
      {"encrypted PIN hash of the fetch", Hex(pinHashEncs[0])},
      {"second encrypted PIN hash", Hex(pinHashEncs[1])},
  };
  const std::vector<std::string> messages = MessagesAsHex(text);
  for (const auto& secret : secrets) {
    SCOPED_TRACE(secret.name);
    // An empty hex string would be found at position 0 of any text, so it is stopped here with a
    // clearer message.
    ASSERT_FALSE(secret.hex.empty());
    EXPECT_EQ(text.find(secret.hex), std::string::npos);
    for (const std::string& message : messages) {
      EXPECT_EQ(message.find(secret.hex), std::string::npos) << message;
    }
  }
  // What is no secret is kept: the makeCredential request is there with its clientDataHash,
  // and its pinAuth stands as a marker of the same length.
  const std::string marker(2 * pinAuth.size(), 'x');
  const auto makeCredential =
      std::find_if(messages.begin(), messages.end(), [&](const std::string& message) {
        // A request starts with its command byte, 01 for makeCredential, and the clientDataHash
        // picks out the fetch's request among the messages.
        return message.starts_with("01") && message.find(Hex(clientDataHash)) != std::string::npos;
      });
  ASSERT_NE(makeCredential, messages.end());
  // 08 is the map key and 58 20 the CBOR header of a 32-byte string; both stay visible in front of
  // the hidden content.
  EXPECT_NE(makeCredential->find("085820" + marker), std::string::npos) << *makeCredential;
}

}  // namespace
}  // namespace tolvane::transport
