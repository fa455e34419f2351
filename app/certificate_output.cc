#include "certificate_output.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <string_view>

#include "attestation/cert_files.h"
#include "base/file_system.h"
#include "base/unique_fd.h"

namespace tolvane::app {

namespace {

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Creates `name` in `dir` exclusively (an existing file and any link, dangling or not, are
// refused), owner-only, and writes `content` in full; a file begun is removed on failure.
bool WriteNewFile(const base::Directory& dir, const std::string& name, std::string_view content,
                  const std::string& shownPath, std::string* error) {
  base::UniqueFd file(dir.CreateNewFile(name));
  if (file.get() < 0) {
    *error = SystemError("cannot create", shownPath);
    return false;
  }
  if (!base::WriteAll(file.get(), content) || !file.Close()) {
    *error = SystemError("cannot write", shownPath);
    dir.Remove(name);
    return false;
  }
  return true;
}

bool WriteOne(const base::Directory& dir, const std::string& name, std::string_view content,
              bool force, const std::string& shownPath, std::string* error) {
  if (!force) return WriteNewFile(dir, name, content, shownPath, error);
  // With --force the file is written under a fresh name and renamed over the old entry: rename
  // replaces a symbolic link itself, never what it points at, and a reader never sees half a
  // file.
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string temporary = "." + name + "." + std::to_string(random());
    if (!WriteNewFile(dir, temporary, content, shownPath, error)) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (!dir.Rename(temporary, name)) {
      *error = SystemError("cannot replace", shownPath);
      dir.Remove(temporary);
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace

std::string CertificateFileName(const std::string& list, size_t index) {
  return list + "-" + std::to_string(index) + ".cer";
}

bool WriteCertificateFiles(const CertificateOutput& output, const std::string& list,
                           const std::vector<model::AttestationCertificate>& certificates,
                           std::vector<std::string>* written, std::string* error) {
  base::Directory dir;
  if (!dir.OpenForOutput(output.dir, error)) return false;
  for (size_t i = 0; i < certificates.size(); ++i) {
    const std::vector<uint8_t>& der = certificates[i].der;
    const std::string name = CertificateFileName(list, i + 1);
    const std::string content =
        output.pem ? PemCertificate(der) : std::string(der.begin(), der.end());
    const std::string shown = base::JoinPath(output.dir, name);
    if (!WriteOne(dir, name, content, output.force, shown, error)) return false;
    written->push_back(shown);
  }
  return true;
}

bool CheckCertificateOutput(const CertificateOutput& output, const std::string& list, size_t count,
                            std::string* error) {
  base::Directory dir;
  if (!dir.Open(output.dir, false)) {
    *error = SystemError("cannot open directory", output.dir);
    return false;
  }
  // Only a file really made shows that one can be: permissions, a read-only file system, an
  // ACL or a full quota all say no here.
  std::random_device random;
  const std::string probe = ".tolvane-check-" + std::to_string(random());
  base::UniqueFd file(dir.CreateNewFile(probe));
  if (file.get() < 0) {
    *error = SystemError("cannot write into directory", output.dir);
    return false;
  }
  file.Close();
  dir.Remove(probe);
  if (output.force) return true;
  for (size_t i = 1; i <= count; ++i) {
    const std::string name = CertificateFileName(list, i);
    if (dir.Has(name)) {
      *error = base::JoinPath(output.dir, name) + " exists; --force replaces it";
      return false;
    }
  }
  return true;
}

void RemoveTemporaryFiles(std::vector<model::AttestationCertificate>& certificates) {
  for (auto& certificate : certificates) {
    attestation::DeleteTempCertFile(certificate.filePath);
    certificate.filePath.clear();
  }
}

}  // namespace tolvane::app
