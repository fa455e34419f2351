/*
 * Creates a recording file exclusively, appends newline-ended lines and keeps the first write
 * failure as its reason. Close does its work once, whether it is called directly or from the
 * destructor, and removes the file when any write or the close itself failed, so only a whole
 * recording stays on disk.
 */
#include "transport/recording_file.h"

#include <cerrno>
#include <cstring>

namespace tolvane::transport {

std::unique_ptr<RecordingFile> RecordingFile::Create(const base::Directory& directory,
                                                     const std::string& path, std::string* error,
                                                     const std::string& shownPath) {
  const std::string& shown = shownPath.empty() ? path : shownPath;
  const int fd = directory.CreateNewFile(path);
  if (fd < 0) {
    *error = "cannot create " + shown + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<RecordingFile>(new RecordingFile(fd, directory, path, shown));
}

RecordingFile::~RecordingFile() {
  Close();
}

void RecordingFile::Fail(int error) {
  if (failure_.empty()) failure_ = "cannot write " + shown_ + ": " + std::strerror(error);
}

bool RecordingFile::WriteLine(std::string_view line) {
  // After the first failure nothing more is written, so a later line can never follow a gap.
  if (fd_.get() < 0 || !failure_.empty()) return false;
  std::string text(line);
  text += '\n';
  if (base::WriteAll(fd_.get(), text)) return true;
  Fail(errno);
  return false;
}

bool RecordingFile::Close() {
  if (closed_) return failure_.empty();
  closed_ = true;
  // Some file systems (NFS, quotas) report a failed write only when the file is closed.
  if (!fd_.Close()) Fail(errno);
  if (failure_.empty()) return true;
  directory_.Remove(name_);
  return false;
}

}  // namespace tolvane::transport
