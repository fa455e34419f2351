/*
 * Runs the window's metadata update as one blocking sequence: download through the injected or
 * default downloader, load the roots, verify the BLOB against them at the current UTC time, then
 * write it owner-only to the kept path. Each step that fails returns a result carrying only an
 * error, so nothing is written until verification has passed. The progress callback forwards byte
 * counts and reports the cancel flag back to the download. The two text functions turn progress
 * and the final result into status lines.
 */
#include "ui/metadata_update.h"

#include "base/text.h"
#include "crypto/x509_chain.h"
#include "metadata/blob_verify.h"
#include "metadata/mds_store.h"

namespace tolvane::ui {
namespace {

std::string Megabytes(uint64_t bytes) {
  // Binary megabytes with one decimal: 1258291 bytes gives "1.2 MB".
  return base::Format("%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

MetadataUpdateResult Failed(std::string error) {
  MetadataUpdateResult result;
  result.error = std::move(error);
  return result;
}

}  // namespace

MetadataUpdateResult UpdateMetadata(const MetadataUpdateOptions& options,
                                    const std::function<void(uint64_t, uint64_t)>& progress,
                                    const std::atomic<bool>& cancel) {
  metadata::DownloadOptions download;
  if (!options.url.empty()) download.url = options.url;
  // Captures by reference, which holds because the download finishes within this call; the
  // callback returns false once cancel is set.
  download.progress = [&progress, &cancel](uint64_t received, uint64_t total) {
    if (progress) progress(received, total);
    return !cancel.load();
  };
  std::string body;
  std::string why;
  const bool fetched = options.download ? options.download(download, &body, &why)
                                        : metadata::DownloadBlob(download, &body, &why);
  // Checked before `fetched`: a cancelled download reports "cancelled" whether it completed or
  // failed, and nothing is kept.
  if (cancel.load()) {
    MetadataUpdateResult result;
    result.cancelled = true;
    result.error = "cancelled";
    return result;
  }
  // `download.url` is the options' URL, or the DownloadOptions default when that was empty.
  if (!fetched) return Failed("cannot download it from " + download.url + ": " + why);

  std::vector<std::vector<uint8_t>> roots;
  const std::string rootPath =
      options.rootPath.empty() ? std::string(metadata::kDefaultRootPath) : options.rootPath;
  // A root-loading failure returns the loader's reason unprefixed.
  if (!metadata::LoadRoots(rootPath, &roots, &why)) return Failed(why);
  // Verified before it replaces the kept copy: a bad download leaves the last good one.
  auto verified = metadata::VerifyBlob(body, roots, crypto::UtcNow(), &why);
  if (!verified) return Failed("the BLOB from " + download.url + " is refused: " + why);

  const std::string keep = options.keepPath.empty() ? metadata::CachePath() : options.keepPath;
  // CachePath may yield an empty path; that is a failure, not a write to "".
  if (keep.empty()) return Failed("there is no folder to keep it in");
  if (!metadata::WriteOwnerOnly(keep, body, &why)) return Failed(why);

  MetadataUpdateResult result;
  result.updated = true;
  result.keptPath = keep;
  result.blob = std::make_shared<const model::MetadataBlob>(std::move(*verified));
  return result;
}

std::string DownloadProgressText(uint64_t received, uint64_t total) {
  std::string text = "Downloading the FIDO metadata\xE2\x80\xA6";
  // Before any byte or size is known, only the phrase with its ellipsis is shown.
  if (received == 0 && total == 0) return text;
  text += " " + Megabytes(received);
  // An unknown total (0) shows only the received amount.
  if (total > 0) text += " of " + Megabytes(total);
  return text;
}

std::string MetadataUpdateStatusText(const MetadataUpdateResult& result) {
  if (result.cancelled) return "Cancelled.";
  // An `updated` flag without a blob is treated as not updated; the error may carry download text,
  // hence the sanitizing.
  if (!result.updated || !result.blob) {
    return base::SanitizeUntrustedText("FIDO metadata not updated: " + result.error);
  }
  const model::MetadataBlob& blob = *result.blob;
  const size_t entries = blob.entries.size();
  // One entry reads "entry", any other count "entries"; nextUpdate is appended as the BLOB gives
  // it.
  std::string text = base::Format("FIDO metadata updated: %zu %s, next update ", entries,
                                  entries == 1 ? "entry" : "entries") +
                     blob.nextUpdate + ".";
  if (blob.nextUpdatePassed) text += " Its next update has passed already.";
  return base::SanitizeUntrustedText(text);
}

}  // namespace tolvane::ui
