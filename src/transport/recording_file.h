#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/file_system.h"
#include "base/unique_fd.h"
#include "transport/recording_port.h"

namespace tolvane::transport {

// A recording written to a file of its own: created owner-only and exclusively, so neither an
// existing file nor a symbolic link (dangling or not) is ever written through. A recording that
// could not be written whole (a full disk, a file size limit) is removed when it is closed: a
// truncated recording would replay as a key that stops answering.
class RecordingFile : public RecordingSink {
 public:
  // `path` relative to `directory` (base::CurrentDirectory() for the current one). Null with a
  // reason, naming the file as `shownPath` (`path` when empty), when it cannot be created.
  static std::unique_ptr<RecordingFile> Create(const base::Directory& directory,
                                               const std::string& path, std::string* error,
                                               const std::string& shownPath = "");
  ~RecordingFile() override;
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  // False from the first failed write on; nothing more is written after it.
  bool WriteLine(std::string_view line) override;
  // Closes the file; false, with the file removed, when a write or the close failed.
  bool Close() override;
  // "cannot write PATH: reason" after a failure.
  std::string FailureReason() const override { return failure_; }

 private:
  RecordingFile(int fd, const base::Directory& directory, std::string name, std::string shown)
      : fd_(fd), directory_(directory), name_(std::move(name)), shown_(std::move(shown)) {}
  void Fail(int error);

  base::UniqueFd fd_;
  // The directory outlives the file: the current one, or a diagnostics bundle's.
  const base::Directory& directory_;
  const std::string name_;
  const std::string shown_;
  std::string failure_;
  bool closed_ = false;
};

}  // namespace tolvane::transport
