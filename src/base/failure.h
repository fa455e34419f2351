#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tolvane::base {

// What went wrong, whatever layer saw it first: the port, the CTAPHID exchange, the key's own
// status, the crypto library, a file, or the user. Every layer from the port to the exit code
// passes this one value on (adding detail, never changing what happened), so a key pulled out
// during the PIN exchange reads the same as one pulled out during the survey.
enum class FailureKind : uint8_t {
  kNoKey,           // nothing to talk to: no key selected, or the transport is not ready
  kRemoved,         // a read or write on the key failed: it was pulled out
  kSilent,          // no answer within the bound, or keepalives past their budget
  kChannelRefused,  // the key answered CTAPHID INIT with an error; code: the CTAPHID error
  kCtapHidError,    // the key answered a request with a CTAPHID error frame; code: the error
  kMalformed,       // an answer that cannot be read as what was asked; detail says how
  kTooLarge,        // an answer longer than a CTAPHID message can carry
  kCtapStatus,      // a CTAP2 status other than success; code: the status byte
  kIsoStatus,       // an ISO 7816 status word other than 9000; code: the word
  kCrypto,          // the crypto library refused; code: its (negative) error code
  kFile,            // a file could not be read or written; code: errno, detail: the path
  kCancelled,       // the user asked to stop (CTAPHID CANCEL sent, a question declined)
  kPinNotGiven,     // the PIN entry was closed, or ended without a line
  kUsage,           // the command line asked for something that cannot be done
  kOutput,          // the output could not be written
};

struct Failure {
  FailureKind kind = FailureKind::kMalformed;
  int64_t code = 0;
  std::string detail;

  bool Is(FailureKind k) const { return kind == k; }
  bool IsCtapStatus(int64_t status) const {
    return kind == FailureKind::kCtapStatus && code == status;
  }
  bool operator==(const Failure&) const = default;
};

inline Failure MakeFailure(FailureKind kind, int64_t code = 0, std::string detail = {}) {
  return Failure{kind, code, std::move(detail)};
}

// A value or the failure that stands in its place.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Failure& failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

// Success, or the failure that stopped it.
class Status {
 public:
  Status() = default;
  Status(Failure failure) : failure_(std::move(failure)) {}
  static Status Ok() { return {}; }

  bool ok() const { return !failure_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Failure& failure() const { return *failure_; }

 private:
  std::optional<Failure> failure_;
};

}  // namespace tolvane::base
