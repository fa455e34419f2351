#pragma once

#include <string_view>

namespace tolvane::base {

// Owns a file descriptor and closes it when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  // Closes now; false when close itself fails, which on some file systems is where a failed
  // buffered write is first reported.
  bool Close();

 private:
  int fd_;
};

// Writes all of `bytes`, again after an interrupted or short write; false on any failure, with
// errno telling why.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace tolvane::base
