// Text forms shared by every subsystem.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kvt {

// Number print form: a blank (or "-"), the digits, a blank.
std::string numberField(long long n);
// The log and file-name form: the leading blank (or "-"), no trailing blank.
std::string numberText(long long n);
// text with blanks added up to width; a longer text unchanged.
std::string padded(std::string_view text, size_t width);

}  // namespace kvt
