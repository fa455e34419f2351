#pragma once

// Sets or removes an environment variable while it lives and puts back what was there before.
// The process environment is shared: only one test thread may use it at a time.

#include <stdlib.h>

#include <optional>
#include <string>

namespace tolvane::test_support {

// Sets `name` to `value`; true on success.
inline bool SetEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
  return _putenv_s(name.c_str(), value.c_str()) == 0;
#else
  return setenv(name.c_str(), value.c_str(), 1) == 0;
#endif
}

// Removes `name` from the environment; true on success.
inline bool UnsetEnv(const std::string& name) {
#ifdef _WIN32
  return _putenv_s(name.c_str(), "") == 0;  // an empty value removes the variable there
#else
  return unsetenv(name.c_str()) == 0;
#endif
}

inline std::optional<std::string> GetEnv(const std::string& name) {
  const char* value = getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

class ScopedEnv {
 public:
  // `value` nullopt removes the variable while the object lives.
  ScopedEnv(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)), previous_(GetEnv(name_)) {
    ok_ = value ? SetEnv(name_, *value) : UnsetEnv(name_);
  }
  ~ScopedEnv() {
    if (previous_) {
      SetEnv(name_, *previous_);
    } else {
      UnsetEnv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // False when the variable could not be changed.
  bool ok() const { return ok_; }

 private:
  std::string name_;
  std::optional<std::string> previous_;
  bool ok_ = false;
};

}  // namespace tolvane::test_support
