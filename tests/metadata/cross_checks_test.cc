/*
 * Tests the cross-checks that compare what a key claims in getInfo, in its makeCredential
 * authenticator data and in its attestation certificates, against each other and against a
 * metadata entry. Each test builds a Fixture whose state agrees on every claim, spoils one piece,
 * and runs SurveyChecks, Fido2Checks and U2fChecks. Those return check lists that RecordChecks
 * stores per source in the report, raising a warning prompt for each mismatch.
 * AaguidOfAuthenticatorData and AttestationTypeOf are tested on their own at the end.
 */
#include "metadata/cross_checks.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/fake_ports.h"

namespace tolvane::metadata {
namespace {

using model::CheckResult;
using test_support::ScriptedPrompts;

const std::vector<uint8_t> kKeyAaguid = {0x7D, 0x1F, 0x3C, 0x52, 0xA8, 0x4E, 0x4B, 0x21,
                                         0x9C, 0x0D, 0x6E, 0x15, 0xF2, 0x93, 0xB8, 0x40};

// Authenticator data with attested credential data for `aaguid`: rpIdHash, flags UP|AT,
// signCount, AAGUID, and a credential id length of 0.
std::vector<uint8_t> AuthData(const std::vector<uint8_t>& aaguid, uint8_t flags = 0x41) {
  // 32 bytes of 0xAA fill the rpIdHash, so the AAGUID always starts at offset 37 (32 hash, 1
  // flags, 4 signCount) and the whole result is 55 bytes long.
  std::vector<uint8_t> data(32, 0xAA);
  data.push_back(flags);
  // A signCount of 1, read big-endian as the four bytes stand.
  data.insert(data.end(), {0, 0, 0, 1});
  data.insert(data.end(), aaguid.begin(), aaguid.end());
  // A credential id length of 0, so no credential id or key follows the AAGUID.
  data.insert(data.end(), {0, 0});
  return data;
}

// A state as after a survey and a FIDO2 fetch on a key whose every claim agrees, with a BLOB
// that lists it; each case spoils one claim.
struct Fixture {
  ScriptedPrompts prompts;
  test_support::RecordingShell shell;
  test_support::FakeClock clock;
  // Declared after prompts, shell and clock, so those members are constructed before the state
  // that is built from them.
  model::WindowState state{prompts, shell, clock};

  Fixture() {
    ctap::AuthenticatorInfo info;
    info.aaguid = kKeyAaguid;
    info.transports = {std::string("usb")};
    // Equal to the entry's authenticatorVersion below, so the survey's firmware check matches
    // until a case raises the entry.
    info.firmwareVersion = 0x050207;
    state.report.authenticatorInfo = info;
    state.report.fido2.attestation = model::Fido2Attestation{AuthData(kKeyAaguid), "packed"};
    model::AttestationCertificate certificate;
    certificate.fields.transports = std::vector<uint8_t>{0x03, 0x02, 0x05, 0x20};  // USB
    // The same certificate fields serve the FIDO2 and the U2F fetch, so both transport checks
    // compare against usb, the only transport getInfo reports here.
    state.report.fido2.certificates.push_back(certificate);
    state.report.u2f.certificates.push_back(certificate);
    auto blob = std::make_shared<model::MetadataBlob>();
    model::MetadataEntry entry;
    entry.authenticatorVersion = 0x050207;
    // basic_full is what AttestationTypeOf gives for packed with true, so the FIDO2
    // attestation-type check matches.
    entry.attestationTypes = {"basic_full"};
    blob->entries.push_back(entry);
    state.metadata = blob;
    // Index 0 is the blob's only entry; the survey and both fetch lookups all point at it.
    state.report.hardwareMetadataEntry = 0;
    state.report.fido2.metadata = model::MetadataLookup{0, true, {}, {}};
    state.report.u2f.metadata = model::MetadataLookup{0, true, {}, {}};
  }

  model::MetadataEntry& Entry() {
    // Writing through the const_cast is defined only because the blob the constructor makes is not
    // itself a const object.
    return const_cast<model::MetadataEntry&>(state.metadata->entries[0]);
  }
};

// Concatenates the three sources in survey, FIDO2, U2F order without recording anything in the
// state.
std::vector<model::CrossCheck> AllChecks(const model::WindowState& state) {
  std::vector<model::CrossCheck> checks = SurveyChecks(state);
  for (auto& c : Fido2Checks(state)) checks.push_back(c);
  for (auto& c : U2fChecks(state)) checks.push_back(c);
  return checks;
}

TEST(CrossChecks, AKeyThatAgreesWithItselfAndTheMetadataMatchesEverywhere) {
  Fixture f;
  const auto checks = AllChecks(f.state);
  // Six checks: one from the survey, three from FIDO2 and two from U2F, as the other tests' counts
  // show (survey plus FIDO2 make four; without metadata FIDO2 gives two and U2F one).
  ASSERT_EQ(checks.size(), 6u);
  for (const auto& check : checks) {
    EXPECT_EQ(check.result, CheckResult::kMatch)
        << check.name << " " << check.source << ": " << check.detail;
  }
}

// One spoiled claim: `spoil` changes a fresh fixture, and `check`, `source` and `message` are the
// name, source and detail the single resulting mismatch must carry.
struct MismatchCase {
  const char* name;
  std::function<void(Fixture&)> spoil;
  const char* check;
  const char* source;
  const char* message;
};

TEST(CrossChecks, EachMismatchIsWarnedWithWhatDiffers) {
  const std::vector<MismatchCase> cases = {
      {"makeCredential AAGUID",
       [](Fixture& f) {
         auto other = kKeyAaguid;
         // Only the first byte changes, so the two AAGUIDs in the message differ only in their
         // first two hex digits.
         other[0] = 0x11;
         f.state.report.fido2.attestation->authenticatorData = AuthData(other);
       },
       "aaguid", "fido2",
       "The AAGUID in the makeCredential authenticator data "
       "(111f3c52-a84e-4b21-9c0d-6e15f293b840) differs from the one getInfo reports "
       "(7d1f3c52-a84e-4b21-9c0d-6e15f293b840)."},
      {"transports",
       [](Fixture& f) {
         // getInfo gains nfc, which the certificate does not name; the expected message lists
         // getInfo's transports as nfc, usb, not in the order set here.
         f.state.report.authenticatorInfo->transports = {"usb", "nfc"};
       },
       "transports", "fido2",
       "The attestation certificate names the transports usb, but getInfo reports nfc, usb."},
      {"firmware older than the metadata",
       [](Fixture& f) { f.Entry().authenticatorVersion = 0x050300; }, "firmwareVersion", "survey",
       "getInfo reports firmware version 328199, older than the metadata's authenticatorVersion "
       "328448."},
      {"attestation type", [](Fixture& f) { f.Entry().attestationTypes = {"basic_surrogate"}; },
       "attestationType", "fido2",
       "The attestation format packed (basic_full) is not among the metadata's attestation "
       "types: basic_surrogate."},
  };
  // A fresh Fixture per case, so one case's spoil never carries into the next.
  for (const MismatchCase& c : cases) {
    Fixture f;
    c.spoil(f);
    // Only the survey and FIDO2 checks are recorded, since every spoiled claim here belongs to one
    // of those two sources.
    RecordChecks(f.state, "survey", SurveyChecks(f.state));
    RecordChecks(f.state, "fido2", Fido2Checks(f.state));
    int mismatches = 0;
    for (const auto& check : f.state.report.checks) {
      if (check.result != CheckResult::kMismatch) continue;
      ++mismatches;
      EXPECT_EQ(check.name, c.check) << c.name;
      EXPECT_EQ(check.source, c.source) << c.name;
      EXPECT_EQ(check.detail, c.message) << c.name;
    }
    // Every other recorded check must stay a match, so exactly one mismatch is counted.
    EXPECT_EQ(mismatches, 1) << c.name;
    // One warning per mismatch with its detail as text, and none for the matching checks.
    EXPECT_EQ(f.prompts.TextsOf(ScriptedPrompts::Kind::kWarning),
              std::vector<std::string>{c.message})
        << c.name;
  }
}

TEST(CrossChecks, WithoutMetadataOnlyTheKeysOwnClaimsAreCompared) {
  Fixture f;
  // With no blob the survey has nothing to compare, FIDO2 keeps only the key's AAGUID and
  // transport checks, and U2F keeps a single check.
  f.state.metadata.reset();
  EXPECT_TRUE(SurveyChecks(f.state).empty());
  const auto fido2 = Fido2Checks(f.state);
  ASSERT_EQ(fido2.size(), 2u);
  EXPECT_EQ(fido2[0].name, "aaguid");
  EXPECT_EQ(fido2[1].name, "transports");
  ASSERT_EQ(U2fChecks(f.state).size(), 1u);
}

TEST(CrossChecks, WhatCannotBeComparedIsSkippedNotFailed) {
  Fixture f;
  // Without the attested-data flag the AAGUID cannot be read, with no getInfo transports the
  // certificate's have nothing to meet, and without an entry the attestation type has no list;
  // each check must then be skipped and still say why.
  f.state.report.fido2.attestation->authenticatorData = AuthData(kKeyAaguid, 0x01);  // no AT flag
  f.state.report.authenticatorInfo->transports.clear();
  f.state.report.fido2.metadata->entry.reset();
  for (const auto& check : Fido2Checks(f.state)) {
    EXPECT_EQ(check.result, CheckResult::kSkipped) << check.name;
    EXPECT_FALSE(check.detail.empty()) << check.name;
  }
}

TEST(CrossChecks, RecordingReplacesTheChecksOfOneSourceOnly) {
  Fixture f;
  RecordChecks(f.state, "survey", SurveyChecks(f.state));
  RecordChecks(f.state, "fido2", Fido2Checks(f.state));
  RecordChecks(f.state, "fido2", Fido2Checks(f.state));
  // One survey check plus three FIDO2 checks: the second FIDO2 recording replaced the first
  // instead of adding three more.
  EXPECT_EQ(f.state.report.checks.size(), 4u);
}

TEST(AuthenticatorData, TheAaguidNeedsTheAttestedFlagAndTheBytes) {
  EXPECT_EQ(AaguidOfAuthenticatorData(AuthData(kKeyAaguid)),
            std::optional(std::array<uint8_t, 16>{0x7D, 0x1F, 0x3C, 0x52, 0xA8, 0x4E, 0x4B, 0x21,
                                                  0x9C, 0x0D, 0x6E, 0x15, 0xF2, 0x93, 0xB8, 0x40}));
  // Flags 0x01 lack the attested-data bit, so no AAGUID is returned although its bytes are
  // present.
  EXPECT_FALSE(AaguidOfAuthenticatorData(AuthData(kKeyAaguid, 0x01)));
  auto shortData = AuthData(kKeyAaguid);
  // 37 + 15 bytes keeps hash, flags, signCount and all but the last AAGUID byte, so the read must
  // fail rather than return a partial AAGUID.
  shortData.resize(37 + 15);
  EXPECT_FALSE(AaguidOfAuthenticatorData(shortData));
}

TEST(AttestationType, FormatsMapToTheMetadataNames) {
  // The second argument chooses basic_full over basic_surrogate for packed; fido-u2f gives
  // basic_full, none stays none, and an unknown format yields an empty string.
  EXPECT_EQ(AttestationTypeOf("packed", true), "basic_full");
  EXPECT_EQ(AttestationTypeOf("packed", false), "basic_surrogate");
  EXPECT_EQ(AttestationTypeOf("fido-u2f", true), "basic_full");
  EXPECT_EQ(AttestationTypeOf("none", false), "none");
  EXPECT_EQ(AttestationTypeOf("made-up", true), "");
}

}  // namespace
}  // namespace tolvane::metadata
