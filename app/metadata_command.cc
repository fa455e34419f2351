/*
 * Loads, verifies, shows and keeps FIDO metadata BLOBs for the mds commands and for survey runs.
 * Each path fills a Source from the demo, a file, the cache or a download, and Anchors then adds
 * the roots and CRLs to judge it by. Inspect judges the text at --mds-at or now, and a parsed blob
 * gets the shared text attached. RunInfo prints the inspection; update and import go through Keep,
 * which writes the cache only for a trusted BLOB. LoadRunMetadata never fails: it hands back a
 * blob or the reason none is used, and warns through the prompts.
 */
#include "metadata_command.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "crypto/x509_chain.h"
#include "crypto/x509_crl.h"
#include "exit_codes.h"
#include "metadata/blob_verify.h"
#include "metadata/blob_writer.h"
#include "metadata/mds_blob.h"
#include "metadata/mds_download.h"
#include "metadata/mds_store.h"
#include "simkey/attestation_ca.h"
#include "simkey/demo_profile.h"
#include "standard_streams.h"

namespace tolvane::app {

namespace {

// The demo key's firmwareVersion as its getInfo reports it.
uint32_t DemoFirmwareVersion() {
  // The demo profile's version components are packed one per byte.
  const auto version = simkey::DemoProfile().deviceVersion;
  // For components {1, 2, 3}: 1<<16 = 65536, plus 2<<8 = 512, plus 3 gives 66051 (0x010203).
  return uint32_t{version[0]} << 16 | uint32_t{version[1]} << 8 | version[2];
}

std::string NextUpdateWarning(const model::MetadataBlob& blob) {
  return "The FIDO metadata's next update (" + blob.nextUpdate +
         ") has passed; 'tolvane mds update' fetches the current one.";
}

// A BLOB's text and the roots it must chain to. The text is shared with the BLOB read from it,
// which finds its icons there.
struct Source {
  // The text exists from the start so readers and the download can fill it through text.get().
  // Inspect then shares it with the parsed blob, which keeps it alive after the Source is gone.
  std::shared_ptr<std::string> text = std::make_shared<std::string>();
  std::vector<std::vector<uint8_t>> roots;
  std::vector<std::vector<uint8_t>> crls;  // --mds-crl, DER
  std::string name;                        // for messages
};

bool DemoSource(Source* source, std::string* error) {
  // A missing demo chain and a failed build both end in the same error.
  const auto chain = simkey::GetAttestationChain(simkey::kDemoAaguid);
  std::optional<metadata::DemoMetadata> demo;
  if (chain) {
    demo = metadata::MakeDemoMetadata(simkey::kDemoAaguid, chain->certificateDer, chain->rootDer,
                                      DemoFirmwareVersion());
  }
  if (!demo) {
    *error = "the demo metadata could not be made";
    return false;
  }
  *source->text = std::move(demo->blob);
  // The demo's own root is set here, and no CRLs, so LoadRunMetadata's Anchors step (roots still
  // empty) is skipped for the demo.
  source->roots = {std::move(demo->rootDer)};
  source->name = "the demo metadata";
  return true;
}

// How to get the BLOB when none is kept, and where the cache would be: the Windows build cannot
// download, and keeps it under %LOCALAPPDATA%.
#ifdef _WIN32
constexpr char kGetMetadataHint[] =
    "; download the BLOB and keep it with 'tolvane mds import FILE'";
// Both texts are message fragments: kGetMetadataHint begins with "; " and is appended to a read
// error.
constexpr char kNoCacheDirectory[] = "LOCALAPPDATA names no directory";
#else
constexpr char kGetMetadataHint[] = "; 'tolvane mds update' downloads the metadata";
constexpr char kNoCacheDirectory[] = "neither XDG_CACHE_HOME nor HOME names a directory";
#endif

bool Roots(const Options& options, std::vector<std::vector<uint8_t>>* roots, std::string* error) {
#ifdef _WIN32
  // Windows keeps its roots in its own store, not in a file: the root is named.
  if (options.mdsRoot.empty()) {
    *error =
        "the metadata's signing root is not known here: pass it with --mds-root FILE (GlobalSign "
        "Root CA - R3, PEM or DER)";
    return false;
  }
#endif
  // Off Windows, an empty --mds-root falls back to metadata::kDefaultRootPath.
  const std::string path = options.mdsRoot.empty() ? metadata::kDefaultRootPath : options.mdsRoot;
  return metadata::LoadRoots(path, roots, error);
}

// Every CRL of every --mds-crl FILE; a file without one is an error, not a check left out.
bool Crls(const Options& options, std::vector<std::vector<uint8_t>>* crls, std::string* error) {
  // Files are read in order, their CRLs are appended in that order, and the first unreadable or
  // CRL-less file stops the loop with its error.
  for (const std::string& path : options.mdsCrls) {
    std::string bytes;
    if (!metadata::ReadFileBounded(path, metadata::kMaxCrlFileSize, false, &bytes, error)) {
      return false;
    }
    auto found = crypto::ReadCrls(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (found.empty()) {
      *error = "no CRL in " + path;
      return false;
    }
    for (auto& crl : found) crls->push_back(std::move(crl));
  }
  return true;
}

// The roots the signing chain must reach, and the CRLs it is judged against.
bool Anchors(const Options& options, Source* source, std::string* error) {
  // The && stops early, so CRLs are read only once the roots have loaded, and `error` holds the
  // first failure.
  return Roots(options, &source->roots, error) && Crls(options, &source->crls, error);
}

bool ReadSource(const std::string& path, bool noFollow, Source* source, std::string* error) {
  // The name is set before the read, so a failed read is still reported under its path.
  source->name = path;
  return metadata::ReadFileBounded(path, metadata::kMaxBlobSize, noFollow, source->text.get(),
                                   error);
}

// --mds-at, checked when the command line was read, or now.
crypto::CertificateTime JudgedAt(const Options& options) {
  // When ParseIsoTime yields nothing, the current UTC time is the judging time.
  if (const auto at = metadata::ParseIsoTime(options.mdsAt)) return *at;
  return crypto::UtcNow();
}

metadata::BlobInspection Inspect(const Options& options, const Source& source) {
  metadata::BlobInspection inspection =
      metadata::InspectBlob(*source.text, source.roots, JudgedAt(options), source.crls);
  // Only a parsed blob gets the shared text and a record of whether --mds-at chose the time.
  if (inspection.blob) {
    inspection.blob->text = source.text;
    inspection.blob->judgedAtGiven = !options.mdsAt.empty();
  }
  return inspection;
}

std::string Joined(const std::vector<std::string>& reasons) {
  std::string text;
  // Reasons are joined with "; ", so {"x", "y"} gives "x; y" and an empty list gives "".
  for (const std::string& reason : reasons) text += (text.empty() ? "" : "; ") + reason;
  return text;
}

std::string RefusedText(const Source& source, const std::vector<std::string>& reasons) {
  return "the FIDO metadata in " + source.name + " is refused: " + Joined(reasons);
}

// Used by RunKeep. Unlike InfoText, it adds no stale note.
std::string InfoSummary(const model::MetadataBlob& blob) {
  return base::Format("Serial number (no): %llu\n", static_cast<unsigned long long>(blob.no)) +
         "Next update: " + blob.nextUpdate + "\n" +
         "Entries: " + std::to_string(blob.entries.size()) + "\n";
}

// Every mds failure is printed sanitized and ends with kExitMetadata.
int Fail(const std::string& error) {
  std::fprintf(stderr, "tolvane: %s\n", base::SanitizeUntrustedText(error).c_str());
  return kExitMetadata;
}

std::string StaleSince(const model::MetadataBlob& blob) {
  // Empty unless nextUpdate has passed; InfoJson calls it only in that case.
  return blob.nextUpdatePassed ? blob.nextUpdate : std::string();
}

// What mds info prints: what the BLOB claims, its signer and chain, the time it was judged at,
// and the verdict with every reason on its own line.
std::string InfoText(const Options& options, const Source& source,
                     const metadata::BlobInspection& inspection) {
  std::string text = "File: " + base::SanitizeUntrustedText(source.name) + "\n";
  if (const auto& blob = inspection.blob) {
    text += base::Format("Serial number (no): %llu\n", static_cast<unsigned long long>(blob->no));
    text += "Next update: " + blob->nextUpdate +
            (blob->nextUpdatePassed ? " (stale since " + blob->nextUpdate + ")" : "") + "\n";
    text += "Entries: " + std::to_string(blob->entries.size()) + "\n";
  } else {
    text += "Contents: unreadable\n";
  }
  if (!inspection.algorithm.empty()) text += "Signature algorithm: " + inspection.algorithm + "\n";
  for (size_t i = 0; i < inspection.chain.size(); ++i) {
    const metadata::ChainCertificate& certificate = inspection.chain[i];
    // The first certificate is the signer; the rest are numbered from 2 ("Chain 2: ", "Chain 3:
    // "), so the signer counts as 1.
    const std::string label = i == 0 ? "Signer: " : "Chain " + std::to_string(i + 1) + ": ";
    // A certificate that does not parse still takes its label, which keeps the numbering of later
    // ones.
    if (!certificate.parsed) {
      text += label + "(does not parse)\n";
      continue;
    }
    text += label + certificate.subject + "\n";
    // Padding by the label's length, 8 for "Signer: ", lines the dates up under the subject.
    text += std::string(label.size(), ' ') + "valid " +
            metadata::DateTimeText(certificate.notBefore) + " to " +
            metadata::DateTimeText(certificate.notAfter) + "\n";
    if (certificate.revokedOn) {
      text += std::string(label.size(), ' ') + "revoked " +
              metadata::DateTimeText(*certificate.revokedOn) + "\n";
    }
  }
  text += "Judged as of: " + metadata::DateTimeText(inspection.at) +
          (options.mdsAt.empty() ? " (now)" : " (--mds-at)") + "\n";
  // A trusted BLOB shows the blob's own verdict. A refused one shows "refused" and then each
  // reason on its own sanitized line.
  if (inspection.trusted()) {
    text += "Verdict: " + inspection.blob->verdict + "\n";
  } else {
    text += "Verdict: refused\n";
    for (const std::string& reason : inspection.refusals) {
      text += "Refused: " + base::SanitizeUntrustedText(reason) + "\n";
    }
  }
  return text;
}

std::string IsoTime(const crypto::CertificateTime& t) {
  // Every field is zero-padded, the year to four digits and the rest to two, with a literal Z.
  return base::Format("%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
}

std::string InfoJson(const Options& options, const Source& source,
                     const metadata::BlobInspection& inspection) {
  using Json = nlohmann::json;
  // One entry per chain certificate, in order. Unparsed ones become all-null objects, so positions
  // match InfoText's numbering.
  Json chain = Json::array();
  for (const metadata::ChainCertificate& certificate : inspection.chain) {
    if (!certificate.parsed) {
      chain.push_back({{"subject", nullptr},
                       {"notBefore", nullptr},
                       {"notAfter", nullptr},
                       {"revokedOn", nullptr}});
    } else {
      chain.push_back({{"subject", certificate.subject},
                       {"notBefore", IsoTime(certificate.notBefore)},
                       {"notAfter", IsoTime(certificate.notAfter)},
                       {"revokedOn", certificate.revokedOn ? Json(IsoTime(*certificate.revokedOn))
                                                           : Json(nullptr)}});
    }
  }
  const auto& blob = inspection.blob;
  // This schema version is a literal of its own, separate from the report's kJsonSchemaVersion.
  const Json json = {
      {"schemaVersion", 2},
      {"file", source.name},
      {"judgedAt", IsoTime(inspection.at)},
      {"judgedAtGiven", !options.mdsAt.empty()},
      {"trusted", inspection.trusted()},
      {"algorithm", inspection.algorithm.empty() ? Json(nullptr) : Json(inspection.algorithm)},
      {"no", blob ? Json(blob->no) : Json(nullptr)},
      {"nextUpdate", blob ? Json(blob->nextUpdate) : Json(nullptr)},
      {"staleSince", blob && blob->nextUpdatePassed ? Json(StaleSince(*blob)) : Json(nullptr)},
      {"entries", blob ? Json(blob->entries.size()) : Json(nullptr)},
      {"chain", std::move(chain)},
      {"refusals", inspection.refusals},
  };
  // -1 writes the document on one line, ensure_ascii false keeps UTF-8 as is, and replace turns
  // invalid UTF-8 into U+FFFD instead of throwing.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// The BLOB `mds info` reads: the demo's, FILE (or --mds FILE), or the kept one.
bool InfoSource(const Options& options, Source* source, std::string* error) {
  // Order of precedence: the demo first, then the positional FILE over --mds FILE, then the kept
  // cache.
  if (options.mdsDemo) return DemoSource(source, error);
  if (!options.mdsInfoFile.empty() || !options.mdsFile.empty()) {
    const std::string& path = options.mdsInfoFile.empty() ? options.mdsFile : options.mdsInfoFile;
    return ReadSource(path, false, source, error) && Anchors(options, source, error);
  }
  const std::string cache = metadata::CachePath();
  // An empty cache path means no cache directory could be found.
  if (cache.empty()) {
    *error = std::string("no FIDO metadata is kept: ") + kNoCacheDirectory;
    return false;
  }
  // The cache is read with noFollow set, and a failed read gets the hint on how to get the
  // metadata.
  if (!ReadSource(cache, true, source, error)) {
    *error += kGetMetadataHint;
    return false;
  }
  return Anchors(options, source, error);
}

int RunInfo(const Options& options) {
  Source source;
  std::string error;
  if (!InfoSource(options, &source, &error)) {
    // JSON is still one document: a BLOB that could not be read, and why.
    if (options.json) {
      // The JSON form still writes one document: the read error is the only refusal, and "file" is
      // whatever name was set before the failure. Fail then prints the error to stderr as well.
      metadata::BlobInspection unread;
      unread.at = JudgedAt(options);
      unread.refusals.push_back(base::SanitizeUntrustedText(error));
      WriteText(stdout, InfoJson(options, source, unread));
    }
    return Fail(error);
  }
  const metadata::BlobInspection inspection = Inspect(options, source);
  WriteText(stdout, options.json ? InfoJson(options, source, inspection)
                                 : InfoText(options, source, inspection));
  // Only a trusted BLOB gets the stale warning. A refused one is printed in full but exits with
  // kExitMetadata.
  if (inspection.trusted() && inspection.blob->nextUpdatePassed) {
    std::fprintf(stderr, "tolvane: %s\n", NextUpdateWarning(*inspection.blob).c_str());
  }
  return inspection.trusted() ? kExitOk : kExitMetadata;
}

// Verifies `source` and replaces the kept copy with it; a refused BLOB leaves the last good one.
bool Keep(const Options& options, const Source& source,
          std::shared_ptr<const model::MetadataBlob>* kept, std::vector<std::string>* warnings,
          std::string* error) {
  // Trust is settled before the cache is touched, so a refused BLOB never overwrites the kept one.
  metadata::BlobInspection inspection = Inspect(options, source);
  if (!inspection.trusted()) {
    *error = RefusedText(source, inspection.refusals);
    return false;
  }
  const std::string cache = metadata::CachePath();
  if (cache.empty()) {
    *error = std::string(kNoCacheDirectory) + " to keep it";
    return false;
  }
  // The raw source text is what gets written, not a re-serialized blob.
  if (!metadata::WriteOwnerOnly(cache, *source.text, error)) return false;
  // The stale warning is handed back to the caller instead of printed.
  if (inspection.blob->nextUpdatePassed) warnings->push_back(NextUpdateWarning(*inspection.blob));
  *kept = std::make_shared<const model::MetadataBlob>(std::move(*inspection.blob));
  return true;
}

int RunKeep(const Options& options, const Source& source) {
  std::shared_ptr<const model::MetadataBlob> blob;
  std::vector<std::string> warnings;
  std::string error;
  if (!Keep(options, source, &blob, &warnings, &error)) return Fail(error);
  // The summary goes to stdout first, and any warnings follow on stderr.
  WriteText(stdout, InfoSummary(*blob) + "Signature: " + blob->verdict + "\n" +
                        "Kept in: " + base::SanitizeUntrustedText(metadata::CachePath()) + "\n");
  for (const std::string& warning : warnings)
    std::fprintf(stderr, "tolvane: %s\n", warning.c_str());
  return kExitOk;
}

int RunUpdate(const Options& options) {
  Source source;
  std::string error;
  metadata::DownloadOptions download;
  // The URL is DownloadOptions' default unless --mds-url replaces it. It also names the source in
  // messages.
  if (!options.mdsUrl.empty()) download.url = options.mdsUrl;
  source.name = download.url;
  if (!metadata::DownloadBlob(download, source.text.get(), &error)) {
    return Fail("cannot download the FIDO metadata from " + download.url + ": " + error);
  }
  // The roots and CRLs are loaded only after the download, so a root or CRL failure discards what
  // was downloaded.
  if (!Anchors(options, &source, &error)) return Fail(error);
  return RunKeep(options, source);
}

int RunImport(const Options& options) {
  Source source;
  std::string error;
  // The import FILE comes in through mdsInfoFile.
  if (!ReadSource(options.mdsInfoFile, false, &source, &error) ||
      !Anchors(options, &source, &error)) {
    return Fail(error);
  }
  return RunKeep(options, source);
}

}  // namespace

RunMetadata LoadRunMetadata(const Options& options, model::Prompts& prompts) {
  RunMetadata run;
  Source source;
  std::string why;
  if (options.mdsDemo) {
    // A failed demo or --mds read is recorded as the reason and warned about below.
    if (!DemoSource(&source, &why)) {
      run.notUsed = "the metadata is unreadable: " + why;
    }
  } else if (!options.mdsFile.empty()) {
    if (!ReadSource(options.mdsFile, false, &source, &why)) {
      run.notUsed = "the metadata is unreadable: " + why;
    }
  } else {
    // Nothing kept is the usual case, and no metadata rows are its answer.
    const std::string cache = metadata::CachePath();
    // Having no cache, or a cache that cannot be read, returns silently with both fields empty,
    // unlike an unreadable --mds FILE.
    if (cache.empty() || !ReadSource(cache, true, &source, &why)) return run;
  }
  // Only sources without roots load anchors, so the demo is judged by its own root alone and
  // --mds-root and --mds-crl do not apply to it.
  if (run.notUsed.empty() && source.roots.empty() && !Anchors(options, &source, &why)) {
    run.notUsed = "the metadata is unreadable: " + why;
  }
  if (run.notUsed.empty()) {
    metadata::BlobInspection inspection = Inspect(options, source);
    if (inspection.trusted()) {
      if (inspection.blob->nextUpdatePassed) {
        prompts.ShowWarning(NextUpdateWarning(*inspection.blob));
      }
      // A trusted blob is returned with notUsed left empty.
      run.blob = std::make_shared<const model::MetadataBlob>(std::move(*inspection.blob));
      return run;
    }
    run.notUsed = "the metadata is refused: " + Joined(inspection.refusals);
  }
  // The reason is sanitized once, here, before it is both stored and shown.
  run.notUsed = base::SanitizeUntrustedText(run.notUsed);
  prompts.ShowWarning("The FIDO metadata in " + base::SanitizeUntrustedText(source.name) +
                      " is not used: " + run.notUsed);
  return run;
}

bool ImportMetadata(const Options& options, const std::string& path,
                    std::shared_ptr<const model::MetadataBlob>* blob,
                    std::vector<std::string>* warnings, std::string* error) {
  // The same read, anchor and keep chain as mds import, but printing nothing. The && stops at the
  // first failure, whose reason is left in `error`.
  Source source;
  return ReadSource(path, false, &source, error) && Anchors(options, &source, error) &&
         Keep(options, source, blob, warnings, error);
}

int RunMds(const Options& options) {
  switch (options.command) {
    case Command::kMdsUpdate: return RunUpdate(options);
    case Command::kMdsImport: return RunImport(options);
    // The default branch covers kMdsInfo, and any other command that reaches here also runs info.
    default: return RunInfo(options);
  }
}

}  // namespace tolvane::app
