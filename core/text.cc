#include "core/text.h"

namespace kvt {

std::string numberText(long long n) {
  // Magnitude computed unsigned: -n overflows for the most negative value.
  const unsigned long long magnitude = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  return (n < 0 ? "-" : " ") + std::to_string(magnitude);
}

std::string numberField(long long n) { return numberText(n) + " "; }

std::string padded(std::string_view text, size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

}  // namespace kvt
