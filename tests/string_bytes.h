// A table's bytes from a string, for the readers' tests.

#ifndef DOE_SIM_TESTS_STRING_BYTES_H_
#define DOE_SIM_TESTS_STRING_BYTES_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "files/table.h"

// The bytes of a string, a few at a time, so that rows span reads.
class StringBytes : public ByteSource {
 public:
  explicit StringBytes(std::string text) : text_(std::move(text)) {}
  std::size_t Read(char* buffer, std::size_t room) override {
    const std::size_t size = std::min({room, text_.size() - at_, std::size_t{7}});
    std::memcpy(buffer, text_.data() + at_, size);
    at_ += size;
    return size;
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

#endif  // DOE_SIM_TESTS_STRING_BYTES_H_
