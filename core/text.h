// Text forms shared by every subsystem.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace kvt {

// Number print form: a blank (or "-"), the digits, a blank.
std::string numberField(long long n);
// numberText (field: numberField) in a buffer of its own, for a line put
// together in place without a string per number.
struct NumberChars {
  char text[24];
  size_t size = 0;
  std::string_view view() const { return std::string_view(text, size); }
};
NumberChars numberChars(long long n, bool field);
// The log and file-name form: the leading blank (or "-"), no trailing blank.
std::string numberText(long long n);
// text with blanks added up to width; a longer text unchanged.
std::string padded(std::string_view text, size_t width);
// text without the blanks before and after it.
std::string trimBlanks(std::string_view text);

// A line of at most N characters put together in place, for lines built
// again and again (a screen row, a page line) without a heap string each.
// What would run past N is dropped: such a line is never shown past its
// columns.
template <size_t N>
class FixedText {
 public:
  void clear() { size_ = 0; }
  void append(std::string_view text) {
    const size_t n = std::min(text.size(), N - size_);
    std::memcpy(bytes_.data() + size_, text.data(), n);
    size_ += n;
  }
  void appendRepeated(char c, size_t count) {
    const size_t n = std::min(count, N - size_);
    std::memset(bytes_.data() + size_, c, n);
    size_ += n;
  }
  // text cut or blank-filled to width, so the next piece keeps its column.
  void appendFit(std::string_view text, size_t width) {
    const std::string_view cut = text.substr(0, width);
    append(cut);
    appendRepeated(' ', width - cut.size());
  }
  std::string_view view() const { return std::string_view(bytes_.data(), size_); }

 private:
  std::array<char, N> bytes_;
  size_t size_ = 0;
};

}  // namespace kvt
