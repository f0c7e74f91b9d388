/*
 * Compares text with the line from its first non-blank on; tabs are not skipped.
 */
#include "core/mail_options.h"

namespace kvt {

bool startsAfterBlanks(std::string_view line, std::string_view text) {
  if (text.empty()) return false;
  const size_t first = line.find_first_not_of(' ');
  return first != std::string_view::npos && line.substr(first, text.size()) == text;
}

}  // namespace kvt
