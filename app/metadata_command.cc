#include "metadata_command.h"

#include <cstdio>

#include "base/text.h"
#include "crypto/x509_chain.h"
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
  const auto version = simkey::DemoProfile().deviceVersion;
  return uint32_t{version[0]} << 16 | uint32_t{version[1]} << 8 | version[2];
}

std::string NextUpdateWarning(const model::MetadataBlob& blob) {
  return "The FIDO metadata's next update (" + blob.nextUpdate +
         ") has passed; 'tolvane mds update' fetches the current one.";
}

// A BLOB's text and the roots it must chain to.
struct Source {
  std::string text;
  std::vector<std::vector<uint8_t>> roots;
  std::string name;  // for messages
};

bool DemoSource(Source* source, std::string* error) {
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
  source->text = std::move(demo->blob);
  source->roots = {std::move(demo->rootDer)};
  source->name = "the demo metadata";
  return true;
}

// How to get the BLOB when none is kept, and where the cache would be: the Windows build cannot
// download, and keeps it under %LOCALAPPDATA%.
#ifdef _WIN32
constexpr char kGetMetadataHint[] = "; download the BLOB and pass it with --mds FILE";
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
  const std::string path = options.mdsRoot.empty() ? metadata::kDefaultRootPath : options.mdsRoot;
  return metadata::LoadRoots(path, roots, error);
}

bool FileSource(const Options& options, const std::string& path, bool noFollow, Source* source,
                std::string* error) {
  source->name = path;
  return metadata::ReadFileBounded(path, metadata::kMaxBlobSize, noFollow, &source->text, error) &&
         Roots(options, &source->roots, error);
}

// Nullopt with the bare reason in `why`.
std::optional<model::MetadataBlob> Verify(const Source& source, std::string* why) {
  return metadata::VerifyBlob(source.text, source.roots, crypto::UtcNow(), why);
}

std::string RefusedText(const Source& source, const std::string& why) {
  return "the FIDO metadata in " + source.name + " is refused: " + why;
}

std::string InfoText(const model::MetadataBlob& blob) {
  return base::Format("Serial number (no): %llu\n", static_cast<unsigned long long>(blob.no)) +
         "Next update: " + blob.nextUpdate + (blob.nextUpdatePassed ? " (passed)" : "") + "\n" +
         "Entries: " + std::to_string(blob.entries.size()) + "\n" + "Signature: " + blob.verdict +
         "\n";
}

int Fail(const std::string& error) {
  std::fprintf(stderr, "tolvane: %s\n", base::SanitizeUntrustedText(error).c_str());
  return kExitKeyFailed;
}

int RunInfo(const Options& options) {
  Source source;
  std::string error;
  const std::string cache = metadata::CachePath();
  bool ok = false;
  if (options.mdsDemo) {
    ok = DemoSource(&source, &error);
  } else if (!options.mdsInfoFile.empty() || !options.mdsFile.empty()) {
    const std::string& path = options.mdsInfoFile.empty() ? options.mdsFile : options.mdsInfoFile;
    ok = FileSource(options, path, false, &source, &error);
  } else if (cache.empty()) {
    error = std::string("no FIDO metadata is kept: ") + kNoCacheDirectory;
  } else {
    ok = FileSource(options, cache, true, &source, &error);
    if (!ok) error += kGetMetadataHint;
  }
  if (!ok) return Fail(error);
  const auto blob = Verify(source, &error);
  if (!blob) {
    WriteText(stdout, "Signature: refused: " + base::SanitizeUntrustedText(error) + "\n");
    return kExitKeyFailed;
  }
  WriteText(stdout, InfoText(*blob));
  if (blob->nextUpdatePassed)
    std::fprintf(stderr, "tolvane: %s\n", NextUpdateWarning(*blob).c_str());
  return kExitOk;
}

int RunUpdate(const Options& options) {
  Source source;
  std::string error;
  metadata::DownloadOptions download;
  if (!options.mdsUrl.empty()) download.url = options.mdsUrl;
  source.name = download.url;
  if (!metadata::DownloadBlob(download, &source.text, &error)) {
    return Fail("cannot download the FIDO metadata from " + download.url + ": " + error);
  }
  if (!Roots(options, &source.roots, &error)) return Fail(error);
  // Verified before it replaces the kept copy: a bad download leaves the last good one.
  const auto blob = Verify(source, &error);
  if (!blob) return Fail(RefusedText(source, error));
  const std::string cache = metadata::CachePath();
  if (cache.empty()) return Fail(std::string(kNoCacheDirectory) + " to keep it");
  if (!metadata::WriteOwnerOnly(cache, source.text, &error)) return Fail(error);
  WriteText(stdout, InfoText(*blob) + "Kept in: " + base::SanitizeUntrustedText(cache) + "\n");
  return kExitOk;
}

}  // namespace

bool LoadRunMetadata(const Options& options, model::Prompts& prompts,
                     std::shared_ptr<const model::MetadataBlob>* blob, std::string* error) {
  Source source;
  const bool explicitFile = !options.mdsFile.empty();
  const std::string cache = metadata::CachePath();
  if (options.mdsDemo) {
    if (!DemoSource(&source, error)) return false;
  } else if (explicitFile) {
    if (!FileSource(options, options.mdsFile, false, &source, error)) return false;
  } else {
    std::string missing;
    // Nothing kept is the usual case, and no metadata rows are its answer.
    source.name = cache;
    if (cache.empty() ||
        !metadata::ReadFileBounded(cache, metadata::kMaxBlobSize, true, &source.text, &missing)) {
      return true;
    }
    std::string why;
    if (!Roots(options, &source.roots, &why)) {
      prompts.ShowWarning(
          base::SanitizeUntrustedText("The kept FIDO metadata is not used: " + why));
      return true;
    }
  }
  std::string why;
  auto verified = Verify(source, &why);
  if (!verified) {
    if (explicitFile || options.mdsDemo) {
      *error = RefusedText(source, why);
      return false;
    }
    // The kept copy no longer verifies (its signer expired, say): the run goes on without it.
    prompts.ShowWarning(base::SanitizeUntrustedText(RefusedText(source, why)));
    return true;
  }
  if (verified->nextUpdatePassed) prompts.ShowWarning(NextUpdateWarning(*verified));
  if (explicitFile && !cache.empty()) {
    if (!metadata::WriteOwnerOnly(cache, source.text, &why)) {
      prompts.ShowWarning(base::SanitizeUntrustedText(
          "The FIDO metadata could not be kept as the default: " + why));
    }
  }
  *blob = std::make_shared<const model::MetadataBlob>(std::move(*verified));
  return true;
}

int RunMds(const Options& options) {
  return options.command == Command::kMdsUpdate ? RunUpdate(options) : RunInfo(options);
}

}  // namespace tolvane::app
