// Writes the fuzzers' seed corpora from the simulated key's real answers:
//   make_corpus DIR   (DIR/<fuzzer name>/<seed>, e.g. fuzz/corpus/get_info/demo_key)
// Each seed is in the input format its fuzzer's header comment describes.

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "answer_script.h"
#include "attestation/cert_files.h"
#include "attestation/fido2_fetch.h"
#include "attestation/u2f_fetch.h"
#include "base/secure_buffer.h"
#include "config/key_configuration.h"
#include "ctap/pin_protocol.h"
#include "fuzz_checks.h"
#include "null_ports.h"
#include "null_window_logic.h"
#include "protocol/ctaphid.h"
#include "report/report_rows.h"
#include "scripted_key_port.h"
#include "simkey/attestation_ca.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "survey/vendor_queries.h"
#include "transport/ctaphid_exchange.h"
#include "transport/gateway.h"
#include "transport/hid_device_list.h"

namespace {

namespace fuzz = tolvane::fuzz;
namespace protocol = tolvane::protocol;
namespace simkey = tolvane::simkey;
namespace transport = tolvane::transport;
using Bytes = std::vector<uint8_t>;

// Passes everything to the simulated key and keeps what the key sent back: the raw packets, and
// every answer message other than INIT answers and keepalives, reassembled.
class RecordingPort : public transport::HidPort {
 public:
  // Owns its own SimulatedKey, built from the given profile. Every HidPort call is handed straight
  // to that key, and only Read also records what comes back.
  explicit RecordingPort(simkey::SimKeyConfig config)
      : key_(std::make_unique<simkey::SimulatedKey>(std::move(config))) {}

  std::vector<transport::HidInterfaceInfo> Enumerate() override { return key_->Enumerate(); }
  transport::HidHandle Open(const std::string& path, transport::OpenMode mode) override {
    return key_->Open(path, mode);
  }
  void Close(transport::HidHandle handle) override { key_->Close(handle); }
  bool GetReportLengths(transport::HidHandle handle, size_t* in, size_t* out) override {
    return key_->GetReportLengths(handle, in, out);
  }
  void Flush(transport::HidHandle handle) override { key_->Flush(handle); }
  int Write(transport::HidHandle handle, std::span<const uint8_t> report) override {
    return key_->Write(handle, report);
  }
  // Only a read of exactly 65 bytes is recorded. The first byte is skipped and the 64 bytes after
  // it are kept as one packet, so shorter reads and timeouts leave no trace.
  int Read(transport::HidHandle handle, std::span<uint8_t> report, int timeoutMs) override {
    const int read = key_->Read(handle, report, timeoutMs);
    if (read == 65) Record(report.subspan(1, 64));
    return read;
  }

  // Each completed answer message, in the order the key finished them. The seeds encode this list
  // as an answer script, so it must keep that order.
  fuzz::AnswerScript answers;
  // Every packet is appended here before any filtering, including INIT answers and keepalives.
  // That is why Tail(packets, 64) removes exactly the first packet.
  Bytes packets;  // every packet read, 64 bytes each

 private:
  // Reassembles answers from the CTAPHID packet layout: channel in bytes 0 to 3 and the command in
  // byte 4. An init packet has a big-endian length in bytes 5 and 6 and up to 57 payload bytes
  // from byte 7. A continuation packet carries up to 59 bytes from byte 5. For example, a 100-byte
  // answer takes 57 bytes from its init packet and min(43, 59) = 43 from the next one, reaching
  // 100.
  void Record(std::span<const uint8_t> packet) {
    packets.insert(packets.end(), packet.begin(), packet.end());
    const uint8_t command = packet[4];
    if ((command & protocol::kCtapHidInitPacketBit) != 0) {
      const bool broadcast = std::equal(protocol::kBroadcastChannel.begin(),
                                        protocol::kBroadcastChannel.end(), packet.begin());
      // A keepalive, or an init packet on the broadcast channel (the INIT answer), returns before
      // touching expected_ or current_. A message that is already being reassembled therefore
      // continues through them.
      if (command == protocol::kCtapHidKeepalive || broadcast) return;
      // Big-endian: byte 5 is the high byte, so 0x01 0x2C gives 300.
      expected_ = size_t{packet[5]} << 8 | packet[6];
      current_.assign(packet.begin() + 7, packet.begin() + 7 + std::min<size_t>(expected_, 57));
    } else {
      const size_t take = std::min<size_t>(expected_ - current_.size(), 59);
      current_.insert(current_.end(), packet.begin() + 5, packet.begin() + 5 + take);
    }
    // An answer with a declared length of zero is pushed as soon as its init packet arrives,
    // because an empty current_ already matches.
    if (current_.size() == expected_) answers.push_back(current_);
  }

  std::unique_ptr<simkey::SimulatedKey> key_;
  Bytes current_;
  size_t expected_ = 0;
};

// Every recording gets a list of its own (declared by the caller, before the call), so that
// no channel of an earlier recording decides whether this one starts with INIT.
std::shared_ptr<RecordingPort> Install(transport::HidDeviceList& session,
                                       simkey::SimKeyConfig config) {
  // Each call builds a new simulated key, so state from one seed's session never reaches the next.
  auto port = std::make_shared<RecordingPort>(std::move(config));
  fuzz::InstallPort(session, port);
  // The simulated key is a real-time peer: give it the tool's own bounds.
  session.SetLimits({});
  return port;
}

// Set from argv[1] in main before any seed is written. Every seed path starts with it.
std::string g_root;

// Each mkdir result is ignored, so a directory that already exists is fine. An existing seed of
// the same name is truncated and overwritten. The printed size lets a run be checked by eye.
void WriteSeed(const std::string& fuzzer, const std::string& name, const Bytes& bytes) {
  const std::string dir = g_root + "/" + fuzzer;
  mkdir(g_root.c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  std::printf("%s/%s: %zu bytes\n", fuzzer.c_str(), name.c_str(), bytes.size());
}

// Builds a seed as a fuzzer's leading flag or header bytes followed by the payload.
Bytes Concat(std::initializer_list<uint8_t> head, const Bytes& tail) {
  Bytes out(head);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Returns an empty vector when from reaches or passes the end. For example, Tail(answer, 1) on a
// one-byte answer is empty rather than out of bounds.
Bytes Tail(const Bytes& bytes, size_t from) {
  return from < bytes.size() ? Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end())
                             : Bytes{};
}

// The header of a fuzz_cbor input: int key, element index, text key.
Bytes CborSeed(int32_t key, uint16_t index, const std::string& text, const Bytes& cbor) {
  // Key as four little-endian bytes, index as two, then the text length as one byte, so a text of
  // 256 bytes or more has its length cut to the low eight bits. CborSeed(4, 1, "clientPin", x)
  // begins 04 00 00 00 01 00 09 and then the nine letters.
  const auto k = static_cast<uint32_t>(key);
  Bytes out = {static_cast<uint8_t>(k),          static_cast<uint8_t>(k >> 8),
               static_cast<uint8_t>(k >> 16),    static_cast<uint8_t>(k >> 24),
               static_cast<uint8_t>(index),      static_cast<uint8_t>(index >> 8),
               static_cast<uint8_t>(text.size())};
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), cbor.begin(), cbor.end());
  return out;
}

// The demo attestation certificate with the string type of its issuer's common name changed
// (the first common name in the certificate is the issuer's).
Bytes WithIssuerNameType(uint8_t tag) {
  // Returns an empty vector when there is no demo chain or no common-name attribute, or when the
  // attribute ends the certificate. That is also the case where there is no tag byte to overwrite.
  const auto chain = simkey::GetAttestationChain(simkey::kDemoAaguid);
  Bytes der = chain != nullptr ? chain->certificateDer : Bytes{};
  // The DER encoding of the commonName attribute type. The byte right after it is the tag of the
  // name's string.
  static constexpr uint8_t kCommonName[] = {0x06, 0x03, 0x55, 0x04, 0x03};
  const auto at =
      std::search(der.begin(), der.end(), std::begin(kCommonName), std::end(kCommonName));
  if (at == der.end() || at + sizeof kCommonName == der.end()) return {};
  *(at + sizeof kCommonName) = tag;
  return der;
}

// Certificates for the name texts: long names, bytes that are no UTF-8, BMPString and
// UniversalString.
std::vector<std::pair<std::string, Bytes>> CertificateVariants() {
  // Each of the first two name parts is 250 characters long. The issuer consists of 0xFF bytes,
  // which are never valid UTF-8.
  const std::string longSubject = "CN=" + std::string(250, 'A') + ",OU=" + std::string(250, 'B') +
                                  ",O=Authenticator Attestation";
  const std::string notUtf8Issuer = "CN=" + std::string(200, '\xFF');
  // The two retagged certificates keep their content bytes and lengths; only the tag byte changes,
  // so everything else in the DER still reads as before.
  return {{"long_names", simkey::IssueSelfSignedCertificate(longSubject, notUtf8Issuer)},
          {"issuer_bmp_string", WithIssuerNameType(0x1E)},
          {"issuer_universal_string", WithIssuerNameType(0x1C)}};
}

simkey::SimKeyConfig WithoutPin() {
  simkey::SimKeyConfig config = simkey::DemoProfile();
  config.pinSet = false;
  return config;
}

void VendorQueries() {
  // Same order as the vendor_queries fuzzer's table. With mask 0xFF the recorded script feeds the
  // eight queries in the same sequence it was recorded in.
  static constexpr tolvane::survey::VendorQuery kQueries[8] = {
      tolvane::survey::QueryIdentifyData,    tolvane::survey::QueryFingerprintVersion,
      tolvane::survey::QueryWinHelloVersion, tolvane::survey::QueryOtpVersion,
      tolvane::survey::QueryPivVersion,      tolvane::survey::QueryGidsVersion,
      tolvane::survey::QueryNdefPresence,    tolvane::survey::QueryU2fVersion};
  auto run = [&](simkey::SimKeyConfig config, const std::string& name) {
    transport::HidDeviceList session;
    auto port = Install(session, std::move(config));
    // The query results are discarded; only the answers the port recorded matter here.
    for (auto query : kQueries) query(session.session());
    WriteSeed("vendor_queries", name, Concat({0xFF}, fuzz::EncodeAnswerScript(port->answers)));
  };
  run(simkey::DemoProfile(), "demo_key");
  // A key without the applets and the fingerprint module: the refusals.
  simkey::SimKeyConfig bare = simkey::DemoProfile();
  // With every applet marked absent and the fingerprint version cleared, the recorded answers are
  // the key's refusals rather than its data.
  for (simkey::AppletProfile* applet : bare.applets.All()) applet->present = false;
  bare.fingerprintVersion.reset();
  run(bare, "no_applets");
}

Bytes GetInfo() {
  transport::HidDeviceList session;
  auto port = Install(session, simkey::DemoProfile());
  const std::array<uint8_t, 1> request = {0x04};
  const tolvane::base::Result<Bytes> answer =
      transport::SendCborCommand(session.session(), request);
  // A failed command writes an empty seed and returns an empty payload, which later feeds the cbor
  // seed.
  const Bytes payload = answer ? *answer : Bytes{};
  WriteSeed("get_info", "demo_key", payload);
  return payload;
}

void ConfigBlock() {
  transport::HidDeviceList session;
  auto port = Install(session, simkey::DemoProfile());
  const tolvane::base::Result<transport::VendorAnswer> answer =
      transport::SendVendorMessage(session.session(), tolvane::config::ConfigReadCommand);
  const Bytes data = answer ? answer->data : Bytes{};
  const size_t length = data.size();
  // A two-byte little-endian length, then the data. A block longer than 65535 bytes would have its
  // length cut.
  WriteSeed("config_block", "demo_key",
            Concat({static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)}, data));
}

// The answers of one FIDO2 fetch, and the "Base64 encode" value of its first certificate.
struct Fido2Fetch {
  fuzz::AnswerScript answers;
  std::string base64;
};

// Renders the FIDO2 list first, as the fuzzer does, so the fetch fills a list that already exists.
// The temporary certificate file is deleted straight after.
Fido2Fetch FetchFido2(simkey::SimKeyConfig config, bool clientPinSet) {
  transport::HidDeviceList session;
  auto port = Install(session, std::move(config));
  fuzz::NullWindowLogic window(session);
  window.state.ClientPinSet = clientPinSet;
  window.state.report.fido2.offered = true;
  tolvane::report::RenderList(window.state, tolvane::model::kFido2ListId);
  window.logic.FetchFido2();
  tolvane::attestation::DeleteTempCertFile(window.state.Fido2CertFilePath);
  Fido2Fetch fetch{port->answers, {}};
  for (const auto& row : window.state.fido2List.Snapshot()) {
    // Keeps the second column of the first "Base64 encode" row only; later rows cannot replace it.
    if (row[0] == "Base64 encode" && fetch.base64.empty()) fetch.base64 = row[1];
  }
  return fetch;
}

Bytes MakeCredential() {
  const Fido2Fetch plain = FetchFido2(WithoutPin(), false);
  // Answers: SELECT, makeCredential.
  const Bytes makeCredential = plain.answers.back();
  // Flags 0x02: bit 0 is clear, so the fuzzer itself adds the SELECT answer and status 0. Tail
  // drops the recorded status byte to match. 0x03 also sets bit 0, making the input a full script,
  // and 0x07 adds the PIN bit on top.
  WriteSeed("make_credential", "response", Concat({0x02}, Tail(makeCredential, 1)));
  WriteSeed("make_credential", "fetch", Concat({0x03}, fuzz::EncodeAnswerScript(plain.answers)));
  const Fido2Fetch withPin = FetchFido2(simkey::DemoProfile(), true);
  WriteSeed("make_credential", "fetch_with_pin",
            Concat({0x07}, fuzz::EncodeAnswerScript(withPin.answers)));
  WriteSeed("base64", "certificate", Bytes(plain.base64.begin(), plain.base64.end()));
  for (const auto& [name, der] : CertificateVariants()) {
    simkey::SimKeyConfig config = WithoutPin();
    // Replaces the key's certificate chain with the single variant, so the seed's x5c carries that
    // certificate.
    config.x5c = std::vector<Bytes>{der};
    WriteSeed("make_credential", "response_" + name,
              Concat({0x02}, Tail(FetchFido2(config, false).answers.back(), 1)));
  }
  return Tail(makeCredential, 1);
}

fuzz::AnswerScript FetchU2f(simkey::SimKeyConfig config) {
  transport::HidDeviceList session;
  auto port = Install(session, std::move(config));
  fuzz::NullPrompts prompts;
  fuzz::NullShell shell;
  // Real clock because the simulated touch delay runs in real time.
  tolvane::model::SystemClock clock;  // the key's touch delay runs in real time
  tolvane::ui::WindowLogic logic(session, prompts, shell, clock);
  tolvane::model::WindowState& state = logic.state();
  state.report.u2f.offered = true;
  tolvane::report::RenderList(state, tolvane::model::kU2fListId);
  logic.FetchU2f();
  tolvane::attestation::DeleteTempCertFile(state.U2fCertFilePath);
  return port->answers;
}

void U2fRegistration() {
  const fuzz::AnswerScript plain = FetchU2f(simkey::DemoProfile());
  // The last answer still ends in its two-byte status word. The registration seeds drop it because
  // the fuzzer appends 9000 itself.
  const Bytes& registration = plain.back();
  WriteSeed("u2f_registration", "registration",
            Concat({0x02}, Bytes(registration.begin(), registration.end() - 2)));
  WriteSeed("u2f_registration", "fetch", Concat({0x03}, fuzz::EncodeAnswerScript(plain)));
  // The same registration with another certificate in place of the key's own.
  const size_t certificateAt = 67 + registration[66];
  const size_t certificateEnd =
      certificateAt + 4 + 256 * registration[certificateAt + 2] + registration[certificateAt + 3];
  for (const auto& [name, der] : CertificateVariants()) {
    Bytes spliced(registration.begin(),
                  registration.begin() + static_cast<std::ptrdiff_t>(certificateAt));
    spliced.insert(spliced.end(), der.begin(), der.end());
    // The signature after the old certificate is copied unchanged, so it no longer matches the
    // spliced certificate.
    spliced.insert(spliced.end(),
                   registration.begin() + static_cast<std::ptrdiff_t>(certificateEnd),
                   registration.end() - 2);
    WriteSeed("u2f_registration", "registration_" + name, Concat({0x02}, spliced));
  }

  simkey::SimKeyConfig chained = simkey::DemoProfile();
  // A chunk size of 256 makes the key chain its answer with 61XX, recording the GET RESPONSE
  // exchanges.
  chained.u2fChainChunk = 256;
  WriteSeed("u2f_registration", "fetch_chained",
            Concat({0x03}, fuzz::EncodeAnswerScript(FetchU2f(chained))));

  simkey::SimKeyConfig shortForm = simkey::DemoProfile();
  // The key refuses the extended form, so the recorded fetch includes the 6700 answer and the
  // retry in the short form.
  shortForm.u2fRefuseExtendedLength = true;
  WriteSeed("u2f_registration", "fetch_short_form",
            Concat({0x03}, fuzz::EncodeAnswerScript(FetchU2f(shortForm))));

  simkey::SimKeyConfig touch = simkey::DemoProfile();
  touch.u2fTouchDelayMs = 500;
  WriteSeed("u2f_registration", "fetch_after_touch",
            Concat({0x03}, fuzz::EncodeAnswerScript(FetchU2f(touch))));

  // Nobody touches the key: 6985 until the fetch gives up after ten (real) seconds.
  simkey::SimKeyConfig untouched = simkey::DemoProfile();
  // Far beyond the fetch's ten-second limit, so every recorded REGISTER answer is a 6985.
  // Producing this seed takes real time.
  untouched.u2fTouchDelayMs = 60000;
  WriteSeed("u2f_registration", "fetch_untouched",
            Concat({0x03}, fuzz::EncodeAnswerScript(FetchU2f(untouched))));

  simkey::SimKeyConfig smallChunks = simkey::DemoProfile();
  smallChunks.u2fChainChunk = 16;
  WriteSeed("u2f_registration", "fetch_chained_small",
            Concat({0x03}, fuzz::EncodeAnswerScript(FetchU2f(smallChunks))));
}

Bytes PinProtocol() {
  transport::HidDeviceList session;
  auto port = Install(session, simkey::DemoProfile());
  static constexpr uint8_t kPin[] = {'1', '2', '3', '4', '5', '6'};
  tolvane::base::SecureBuffer pin(std::span<const uint8_t>{kPin});
  // The token itself is discarded. The first recorded answer is getKeyAgreement's, and Tail drops
  // its status byte to leave the CBOR.
  tolvane::ctap::GetPinToken(session.session(), pin);
  const Bytes keyAgreement = Tail(port->answers.front(), 1);
  // Mode 0x00 sends the payload straight to DeriveSharedSecret with protocol one. Mode 0x01
  // replays the whole script through GetPinToken with protocol one and no permissions.
  WriteSeed("pin_protocol", "key_agreement", Concat({0x00}, keyAgreement));
  WriteSeed("pin_protocol", "pin_token", Concat({0x01}, fuzz::EncodeAnswerScript(port->answers)));
  return keyAgreement;
}

// Raw packets of one exchange with a fresh channel (INIT answer first), and with it stripped.
void Ctaphid() {
  // mode: 0 ExchangeMessage(MSG) 1 ExchangeMessage(CBOR) 2 SendVendorMessage 3 SendCborCommand
  auto record = [](simkey::SimKeyConfig config, uint8_t mode, const Bytes& request,
                   uint8_t extraControl, const std::string& name) {
    transport::HidDeviceList session;
    auto port = Install(session, std::move(config));
    const uint8_t command = (mode & 1) != 0 ? protocol::kCtapHidCbor : protocol::kCtapHidMsg;
    transport::ExchangeMessage(session.session(), request, command);
    // The request length is stored in one byte, so requests must stay under 256 bytes.
    const auto requestLength = static_cast<uint8_t>(request.size());
    // With INIT (bit 2) and the nonce echoed (bit 3); byte 1 is unused.
    WriteSeed("ctaphid", name,
              Concat({static_cast<uint8_t>(mode | 0x0C | extraControl), 0xFF, requestLength, 0},
                     port->packets));
    // The same answer on a channel that is already ours: drop the INIT answer's packet.
    WriteSeed("ctaphid", name + "_no_init",
              Concat({static_cast<uint8_t>(mode | extraControl), 0xFF, requestLength, 0},
                     Tail(port->packets, 64)));
  };
  const Bytes getInfo = {0x04};
  record(simkey::DemoProfile(), 3, getInfo, 0, "get_info");
  // A long answer to a vendor message.
  transport::HidDeviceList session;
  auto port = Install(session, simkey::DemoProfile());
  transport::ExchangeMessage(session.session(), getInfo, protocol::kCtapHidCbor);
  // Packet 0 answers INIT; packet 1 starts the answer, which now claims to answer a MSG.
  port->packets[64 + 4] = protocol::kCtapHidMsg;
  // 0x0E is mode 2 with the INIT and nonce bits set.
  WriteSeed("ctaphid", "long_vendor_answer", Concat({0x0E, 0x02, 0x01, 0x00}, port->packets));
  const Bytes identify = {0x00, 0xA4, 0x04, 0x00, 0x09, 0xA0, 0x00,
                          0x00, 0x01, 0x67, 0x41, 0x30, 0x00, 0xFF};
  record(simkey::DemoProfile(), 2, identify, 0, "select_identify");
  simkey::SimKeyConfig keepalives = simkey::DemoProfile();
  // The key sends two keepalives before its answer. Record skips them, but they stay in packets.
  keepalives.faults.keepalivesBeforeAnswer = 2;
  keepalives.faults.keepaliveStatus = 2;
  record(keepalives, 1, getInfo, 0x20, "keepalives");
  simkey::SimKeyConfig errors = simkey::DemoProfile();
  errors.faults.errorFrameForEveryCommand = 0x06;
  record(errors, 0, identify, 0, "error_frame");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  // Called before the fetches, because FetchFido2 and FetchU2f create temporary certificate files.
  fuzz::UsePrivateTempDir();
  VendorQueries();
  // Kept for the cbor seeds at the end, together with makeCredential and keyAgreement below, so
  // those seeds reuse the same recorded payloads.
  const Bytes getInfo = GetInfo();
  ConfigBlock();
  const Bytes makeCredential = MakeCredential();
  U2fRegistration();
  const Bytes keyAgreement = PinProtocol();
  Ctaphid();
  WriteSeed("cbor", "get_info_options", CborSeed(4, 1, "clientPin", getInfo));
  WriteSeed("cbor", "make_credential_x5c", CborSeed(3, 0, "x5c", makeCredential));
  WriteSeed("cbor", "key_agreement", CborSeed(1, 0, "", keyAgreement));
  return 0;
}
