// Text forms shared by every subsystem.
#pragma once

#include <cstddef>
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

}  // namespace kvt
