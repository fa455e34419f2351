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
  return std::unique_ptr<RecordingFile>(new RecordingFile(fd));
}

RecordingFile::~RecordingFile() = default;

bool RecordingFile::WriteLine(std::string_view line) {
  if (fd_.get() < 0) return false;
  std::string text(line);
  text += '\n';
  return base::WriteAll(fd_.get(), text);
}

bool RecordingFile::Close() {
  return fd_.Close();
}

}  // namespace tolvane::transport
