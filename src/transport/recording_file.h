#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/file_system.h"
#include "base/unique_fd.h"
#include "transport/recording_port.h"

namespace tolvane::transport {

// A recording written to a file of its own: created owner-only and exclusively, so neither an
// existing file nor a symbolic link (dangling or not) is ever written through.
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

  bool WriteLine(std::string_view line) override;
  // Closes the file; false when the close reports a failed write.
  bool Close() override;

 private:
  explicit RecordingFile(int fd) : fd_(fd) {}
  base::UniqueFd fd_;
};

}  // namespace tolvane::transport
