/*
 * Numbers are built in a fixed buffer that both string forms copy out, while padding and trimming
 * treat only the space character as blank.
 */
#include "core/text.h"

namespace kvt {

NumberChars numberChars(long long n, bool field) {
  // Magnitude computed unsigned: -n overflows for the most negative value.
  unsigned long long magnitude = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  // 20 digits fit any 64-bit magnitude; sign and trailing blank bring it to 22 of text's 24.
  char digits[20];
  size_t count = 0;
  // Runs once even for 0; 53 is gathered as "35", then reversed below.
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  NumberChars out;
  out.text[out.size++] = n < 0 ? '-' : ' ';
  while (count > 0) out.text[out.size++] = digits[--count];
  if (field) out.text[out.size++] = ' ';
  return out;
}

std::string numberText(long long n) { return std::string(numberChars(n, false).view()); }

std::string numberField(long long n) { return std::string(numberChars(n, true).view()); }

std::string padded(std::string_view text, size_t width) {
  std::string out(text);
  // Without this test the unsigned subtraction would wrap for longer text.
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string trimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  // Empty or all-blank text stops here, since substr throws on npos.
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace kvt
