#pragma once

#include <string>
#include <string_view>

#include "transport/recording_port.h"

namespace tolvane::transport::testing {

// Keeps a recording in memory; `failAfter` lines in, every write fails.
class StringSink : public RecordingSink {
 public:
  explicit StringSink(std::string* text, size_t failAfter = SIZE_MAX)
      : text_(text), failAfter_(failAfter) {}
  bool WriteLine(std::string_view line) override {
    if (lines_++ >= failAfter_) return false;
    text_->append(line);
    text_->push_back('\n');
    return true;
  }

 private:
  std::string* text_;
  size_t failAfter_;
  size_t lines_ = 0;
};

}  // namespace tolvane::transport::testing
