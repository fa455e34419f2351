#pragma once

// The U2F fetch tests' fixture: the key's side of REGISTER and GET RESPONSE scripted, and
// the commands and certificates those tests build.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "attestation/base64.h"
#include "attestation/cbor_bytes.h"
#include "attestation/fetch_constants.h"
#include "attestation/fetch_fixture.h"
#include "attestation/test_certificates.h"
#include "attestation/u2f_fetch.h"
#include "simkey/demo_profile.h"

namespace tolvane::attestation {
namespace {

using testing::Bytes;
using testing::Cat;
using testing::Rows;

const Bytes kChallenge(U2fTestChallenge.begin(), U2fTestChallenge.end());
const Bytes kApplication(U2fTestApplication.begin(), U2fTestApplication.end());
const Bytes kExtendedRegister =
    Cat({{0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x40}, kChallenge, kApplication, {0x00, 0x00}});
const Bytes kShortRegister = Cat({{0x00, 0x01, 0x03, 0x00, 0x40}, kChallenge, kApplication});
const Rows kTipRows = {{"Tips", model::kTipsText}, {" ", " "}};

Bytes WithStatus(const Bytes& data, uint16_t status) {
  return Cat({data, {static_cast<uint8_t>(status >> 8), static_cast<uint8_t>(status)}});
}

// The key's side of REGISTER and GET RESPONSE: scripted answers (data and status word), then
// `afterwards` for every further request. Runs inside the simulated key's request hook.
struct ScriptedU2f {
  static constexpr size_t kMaxExchanges = 2000;
  std::mutex mutex;
  std::deque<Bytes> answers;
  Bytes afterwards = WithStatus({}, 0x6985);
  std::vector<Bytes> apdus;  // REGISTER and GET RESPONSE, as received
  // Answer REGISTER (or only GET RESPONSE) with a CTAPHID error frame instead.
  bool errorFrameOnRegister = false;
  bool errorFrameOnGetResponse = false;
  // Called with the number of REGISTERs so far, as each arrives.
  std::function<void(size_t)> onRegister;
  size_t registers = 0;

  std::optional<simkey::HookAnswer> Handle(const simkey::SimRequest& request) {
    const Bytes& apdu = request.payload;
    if (request.command != 0x83 || apdu.size() < 4 || apdu[0] != 0x00 ||
        (apdu[1] != 0x01 && apdu[1] != 0xC0)) {
      return std::nullopt;
    }
    std::lock_guard lock(mutex);
    apdus.push_back(apdu);
    if (apdu[1] == 0x01 && onRegister) onRegister(++registers);
    // A host that never stops asking would hang the test: end it with a gateway failure.
    if (apdus.size() > kMaxExchanges) return simkey::HookAnswer{false, 0xBF, {0x7F}};
    if (apdu[1] == 0x01 ? errorFrameOnRegister : errorFrameOnGetResponse) {
      return simkey::HookAnswer{false, 0xBF, {0x7F}};
    }
    if (answers.empty()) return simkey::HookAnswer{false, 0, afterwards};
    Bytes answer = answers.front();
    answers.pop_front();
    return simkey::HookAnswer{false, 0, answer};
  }

  std::vector<Bytes> Received() {
    std::lock_guard lock(mutex);
    return apdus;
  }
};

class U2fFetchTest : public testing::FetchFixture {
 protected:
  // A registration response as FIDO U2F lays it out, signed by the attestation key.
  Bytes Registration(const Bytes& certificate, size_t keyHandleLength = 64) {
    const Bytes userKey = userKey_.PublicPoint();
    Bytes keyHandle(keyHandleLength);
    for (size_t i = 0; i < keyHandle.size(); ++i) keyHandle[i] = static_cast<uint8_t>(0x80 + i);
    const Bytes signature =
        attestationKey_.Sign(Cat({{0x00}, kApplication, kChallenge, keyHandle, userKey}));
    return Cat({{0x05},
                userKey,
                {static_cast<uint8_t>(keyHandleLength)},
                keyHandle,
                certificate,
                signature});
  }

  Bytes Certificate(const std::string& subject = "C=SE, O=Quorlen, CN=Tolvane U2F Batch") {
    testing::CertificateRecipe recipe;
    recipe.subject = subject;
    recipe.extensions = {
        {testing::kAaguidOidDer, testing::AaguidExtensionValue(simkey::kDemoAaguid)}};
    return testing::MakeCertificate(recipe, attestationKey_, issuerKey_);
  }

  void AttachScripted() {
    simkey::SimKeyConfig config = simkey::DemoProfile();
    config.hook = [u2f = u2f_](const simkey::SimRequest& r) { return u2f->Handle(r); };
    Attach(std::move(config));
  }

  void FetchWithOk() {
    ports.prompts.ScriptAnswer(true);
    logic.FetchU2f();
  }

  std::vector<Bytes> Registers() {
    std::vector<Bytes> registers;
    for (const Bytes& apdu : u2f_->Received()) {
      if (apdu[1] == 0x01) registers.push_back(apdu);
    }
    return registers;
  }

  std::vector<Bytes> GetResponses() {
    std::vector<Bytes> apdus;
    for (const Bytes& apdu : u2f_->Received()) {
      if (apdu[1] == 0xC0) apdus.push_back(apdu);
    }
    return apdus;
  }

  Rows ListRows() const { return state.u2fList.Snapshot(); }

  std::shared_ptr<ScriptedU2f> u2f_ = std::make_shared<ScriptedU2f>();
  testing::TestKey attestationKey_;
  testing::TestKey issuerKey_;
  testing::TestKey userKey_;
};

}  // namespace
}  // namespace tolvane::attestation
