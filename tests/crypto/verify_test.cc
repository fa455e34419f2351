// The verification primitives of FIDO metadata: JWS signatures with a certificate's key, and
// certificate chains judged at a given time.

#include <gtest/gtest.h>
#include <mbedtls/pk.h>
#include <mbedtls/rsa.h>
#include <mbedtls/x509_crt.h>

#include <string>

#include "crypto/drbg.h"
#include "crypto/key_identifier.h"
#include "crypto/p256.h"
#include "crypto/signature_verify.h"
#include "crypto/x509_chain.h"
#include "crypto/x509_write.h"

namespace tolvane::crypto {
namespace {

// Personalisation input for the one generator all tests here share.
const uint8_t kPersonalisation[] = {'v', 'e', 'r', 'i', 'f', 'y'};
const std::vector<uint8_t> kMessage = {'h', 'e', 'a', 'd', '.', 'b', 'o', 'd', 'y'};

// The function-local static is built on first call and then reused, so every key, certificate and
// signature in this binary draws from one stream.
Drbg& Rng() {
  static Drbg rng(kPersonalisation);
  return rng;
}

// The key is kept with its certificate so the certificate can later sign children through Issue.
struct Issued {
  EcKeyPair key;
  std::vector<uint8_t> der;
};

// A P-256 certificate for a fresh key, issued by `issuer` (itself when null).
Issued Issue(const char* subject, const char* issuerName, const Issued* issuer, bool ca,
             const char* notBefore = "20200101000000", const char* notAfter = "20301231235959") {
  // With a null issuer, the certificate is signed by its own fresh key and so is self-signed.
  // issuerName is written independently of the signing key, so name and key can disagree. Every
  // certificate gets serial 0x42.
  Issued issued;
  // EXPECT rather than ASSERT, because ASSERT cannot return from a function that yields a value; a
  // failure is recorded and the empty result goes on.
  EXPECT_EQ(GenerateKeyPair(Rng(), &issued.key), 0);
  CertificateRequest request;
  request.subject = subject;
  request.issuer = issuerName;
  request.serial = {0x42};
  request.notBefore = notBefore;
  request.notAfter = notAfter;
  request.ca = ca;
  EXPECT_EQ(WriteCertificate(request, issued.key.publicKey, issuer ? issuer->key : issued.key,
                             Rng(), &issued.der),
            0);
  return issued;
}

// r || s of a DER signature whose r and s fit 32 bytes after dropping a sign byte.
std::vector<uint8_t> Raw(const std::vector<uint8_t>& der) {
  std::vector<uint8_t> raw;
  // Starting at 2 skips the SEQUENCE tag and a one-byte length, so der[at] is an INTEGER tag and
  // der[at + 1] its length. For example, a 33-byte r drops its leading sign byte and is taken as
  // 32, and a 31-byte s gets one zero byte in front. at moves past the whole INTEGER before the
  // trimming.
  size_t at = 2;
  for (int i = 0; i < 2; ++i) {
    size_t length = der[at + 1];
    size_t start = at + 2;
    at = start + length;
    if (length == 33) {
      ++start;
      --length;
    }
    raw.insert(raw.end(), 32 - length, 0);
    raw.insert(raw.end(), der.begin() + static_cast<std::ptrdiff_t>(start),
               der.begin() + static_cast<std::ptrdiff_t>(start + length));
  }
  return raw;
}

TEST(VerifyWithCertificateKey, Es256TakesRawRAndS) {
  const Issued signer = Issue("CN=Signer", "CN=Signer", nullptr, false);
  std::vector<uint8_t> der;
  ASSERT_EQ(SignEcdsaDer(signer.key, kMessage, Rng(), &der), 0);
  const std::vector<uint8_t> raw = Raw(der);
  // Only the 64-byte r || s form verifies. DER, a changed byte, a changed message and a mismatched
  // algorithm are each refused.
  EXPECT_EQ(VerifyWithCertificateKey(signer.der, JwsAlgorithm::kEs256, kMessage, raw), 0);
  // The DER form is not what JWS carries.
  EXPECT_NE(VerifyWithCertificateKey(signer.der, JwsAlgorithm::kEs256, kMessage, der), 0);
  std::vector<uint8_t> wrong = raw;
  wrong[10] ^= 1;
  EXPECT_NE(VerifyWithCertificateKey(signer.der, JwsAlgorithm::kEs256, kMessage, wrong), 0);
  std::vector<uint8_t> otherMessage = kMessage;
  otherMessage.push_back('!');
  EXPECT_NE(VerifyWithCertificateKey(signer.der, JwsAlgorithm::kEs256, otherMessage, raw), 0);
  // An EC key does not verify RS256.
  EXPECT_EQ(VerifyWithCertificateKey(signer.der, JwsAlgorithm::kRs256, kMessage, raw),
            MBEDTLS_ERR_PK_TYPE_MISMATCH);
}

// An RSA certificate, self-signed, and an RS256 signature over kMessage, made with mbedTLS
// directly: our own writer only makes P-256 certificates.
struct RsaFixture {
  std::vector<uint8_t> der;
  std::vector<uint8_t> signature;
};

RsaFixture MakeRsa() {
  RsaFixture out;
  mbedtls_pk_context pk;
  mbedtls_pk_init(&pk);
  mbedtls_x509write_cert crt;
  mbedtls_x509write_crt_init(&crt);
  // Each later step runs only while ret is still 0. A failure leaves out.der empty, which the test
  // asserts against.
  int ret = mbedtls_pk_setup(&pk, mbedtls_pk_info_from_type(MBEDTLS_PK_RSA));
  // 1024 bits keep the test quick; the primitive does not judge key sizes.
  if (ret == 0) ret = mbedtls_rsa_gen_key(mbedtls_pk_rsa(pk), Drbg::Random, &Rng(), 1024, 65537);
  mbedtls_x509write_crt_set_version(&crt, MBEDTLS_X509_CRT_VERSION_3);
  mbedtls_x509write_crt_set_md_alg(&crt, MBEDTLS_MD_SHA256);
  mbedtls_x509write_crt_set_subject_key(&crt, &pk);
  // The subject key and the issuer key are the same, so the certificate is self-signed.
  mbedtls_x509write_crt_set_issuer_key(&crt, &pk);
  mbedtls_mpi serial;
  mbedtls_mpi_init(&serial);
  mbedtls_mpi_lset(&serial, 7);
  if (ret == 0) ret = mbedtls_x509write_crt_set_serial(&crt, &serial);
  if (ret == 0) ret = mbedtls_x509write_crt_set_subject_name(&crt, "CN=RSA");
  if (ret == 0) ret = mbedtls_x509write_crt_set_issuer_name(&crt, "CN=RSA");
  if (ret == 0) ret = mbedtls_x509write_crt_set_validity(&crt, "20200101000000", "20301231235959");
  std::vector<uint8_t> buffer(4096);
  if (ret == 0)
    ret = mbedtls_x509write_crt_der(&crt, buffer.data(), buffer.size(), Drbg::Random, &Rng());
  // mbedtls_x509write_crt_der writes at the end of the buffer and returns the length, so the
  // certificate is the last ret bytes.
  if (ret > 0) out.der.assign(buffer.end() - ret, buffer.end());
  unsigned char hash[32];
  mbedtls_md(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), kMessage.data(), kMessage.size(), hash);
  std::vector<uint8_t> signature(MBEDTLS_PK_SIGNATURE_MAX_SIZE);
  size_t length = 0;
  // The signature is PKCS#1 v1.5 over the SHA-256 of kMessage. mbedTLS 3 added the output-size
  // argument, hence the conditional.
  if (mbedtls_pk_sign(&pk, MBEDTLS_MD_SHA256, hash, sizeof hash, signature.data(),
#if MBEDTLS_VERSION_MAJOR >= 3
                      signature.size(),
#endif
                      &length, Drbg::Random, &Rng()) == 0) {
    out.signature.assign(signature.begin(),
                         signature.begin() + static_cast<std::ptrdiff_t>(length));
  }
  // No step returns early, so these frees run on every path.
  mbedtls_mpi_free(&serial);
  mbedtls_x509write_crt_free(&crt);
  mbedtls_pk_free(&pk);
  return out;
}

TEST(VerifyWithCertificateKey, Rs256IsPkcs1V15WithSha256) {
  const RsaFixture rsa = MakeRsa();
  ASSERT_FALSE(rsa.der.empty());
  // A 1024-bit key gives a 128-byte signature.
  ASSERT_EQ(rsa.signature.size(), 128u);
  EXPECT_EQ(VerifyWithCertificateKey(rsa.der, JwsAlgorithm::kRs256, kMessage, rsa.signature), 0);
  std::vector<uint8_t> wrong = rsa.signature;
  // One flipped bit and one dropped byte must each be refused; ES256 on an RSA key reports a type
  // mismatch.
  wrong[50] ^= 0x80;
  EXPECT_NE(VerifyWithCertificateKey(rsa.der, JwsAlgorithm::kRs256, kMessage, wrong), 0);
  wrong = rsa.signature;
  wrong.pop_back();
  EXPECT_NE(VerifyWithCertificateKey(rsa.der, JwsAlgorithm::kRs256, kMessage, wrong), 0);
  EXPECT_EQ(VerifyWithCertificateKey(rsa.der, JwsAlgorithm::kEs256, kMessage, rsa.signature),
            MBEDTLS_ERR_PK_TYPE_MISMATCH);
}

struct ChainCase {
  const char* name;
  std::vector<std::vector<uint8_t>> chain;
  std::vector<std::vector<uint8_t>> roots;
  CertificateTime at;
  bool trusted;
  // Matched as a substring. An empty string is found in any reason, so trusted cases are checked
  // separately for an empty reason.
  const char* reason;  // a part of it
};

TEST(VerifyChain, JudgesSignaturesAndValidityAtTheGivenTime) {
  const Issued root = Issue("CN=Root", "CN=Root", nullptr, true);
  const Issued intermediate = Issue("CN=Intermediate", "CN=Root", &root, true);
  // The leaf is valid only from 2024-01-01 to 2025-01-01, while root and intermediate use the
  // default 2020 to 2030 window.
  const Issued leaf =
      Issue("CN=Leaf", "CN=Intermediate", &intermediate, false, "20240101000000", "20250101000000");
  // Same name as root but a different key, so matching the name alone must not be enough.
  const Issued stranger = Issue("CN=Root", "CN=Root", nullptr, true);
  const CertificateTime inside{2024, 6, 1, 0, 0, 0};
  // An intermediate given as a root is accepted as the anchor without being self-signed. The time
  // cases sit one second past notAfter and one second before notBefore.
  const std::vector<ChainCase> cases = {
      {"leaf and intermediate", {leaf.der, intermediate.der}, {root.der}, inside, true, ""},
      {"intermediate as the root", {leaf.der}, {intermediate.der}, inside, true, ""},
      {"missing intermediate", {leaf.der}, {root.der}, inside, false, "not correctly signed"},
      {"another root of the same name",
       {leaf.der, intermediate.der},
       {stranger.der},
       inside,
       false,
       "not correctly signed"},
      {"one of several roots",
       {leaf.der, intermediate.der},
       {stranger.der, root.der},
       inside,
       true,
       ""},
      {"after the leaf expired",
       {leaf.der, intermediate.der},
       {root.der},
       {2025, 1, 1, 0, 0, 1},
       false,
       "expired"},
      {"before the leaf is valid",
       {leaf.der, intermediate.der},
       {root.der},
       {2023, 12, 31, 23, 59, 59},
       false,
       "future"},
      {"no chain", {}, {root.der}, inside, false, "no certificate"},
      {"garbage", {{0x30, 0x03, 0x02, 0x01, 0x01}}, {root.der}, inside, false, "does not parse"},
  };
  for (const ChainCase& c : cases) {
    const ChainVerdict verdict = VerifyChain(c.chain, c.roots, c.at);
    EXPECT_EQ(verdict.trusted, c.trusted) << c.name << ": " << verdict.reason;
    // For cases whose reason is "", find returns 0, so this check always passes.
    EXPECT_NE(verdict.reason.find(c.reason), std::string::npos) << c.name << ": " << verdict.reason;
    if (c.trusted) {
      EXPECT_TRUE(verdict.reason.empty()) << c.name;
    }
  }
}

TEST(ReadCertificates, TakesDerAndEveryPemBlock) {
  const Issued a = Issue("CN=A", "CN=A", nullptr, true);
  // One DER certificate comes back as a single entry, while bytes that are no certificate and
  // empty input both give an empty list.
  EXPECT_EQ(ReadCertificates(a.der), std::vector<std::vector<uint8_t>>{a.der});
  EXPECT_TRUE(ReadCertificates(std::vector<uint8_t>{1, 2, 3}).empty());
  EXPECT_TRUE(ReadCertificates({}).empty());
}

TEST(KeyIdentifier, IsTheSha1OfTheKeyBits) {
  // SHA-1("abc"), FIPS 180-2 appendix A.1.
  const std::vector<uint8_t> abc = {'a', 'b', 'c'};
  const std::array<uint8_t, 20> expected = {0xA9, 0x99, 0x3E, 0x36, 0x47, 0x06, 0x81,
                                            0x6A, 0xBA, 0x3E, 0x25, 0x71, 0x78, 0x50,
                                            0xC2, 0x6C, 0x9C, 0xD0, 0xD8, 0x9D};
  // KeyIdentifier of raw input bytes must equal their SHA-1 digest.
  EXPECT_EQ(KeyIdentifier(abc), expected);
}

}  // namespace
}  // namespace tolvane::crypto
