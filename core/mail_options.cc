#include "core/mail_options.h"

namespace kvt {
namespace {

bool sameKey(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
    if (c != upper[i]) return false;
  }
  return true;
}

}  // namespace

bool applyMailOption(MailOptions& options, std::string_view key, std::string_view value, bool hasValue,
                     std::string& problem) {
  problem.clear();
  if (sameKey(key, "NUMFROM")) {
    if (hasValue && value.size() == 1 && value[0] >= '1' && value[0] <= '9') {
      options.numberFrom = value[0] - '0';
    } else {
      problem = "NUMFROM vuole una cifra da 1 a 9";
    }
    return true;
  }
  std::string* text = nullptr;
  if (sameKey(key, "END")) text = &options.endText;
  if (sameKey(key, "SKIP")) text = &options.skipText;
  if (sameKey(key, "PAGEOFF")) text = &options.pageOffCommand;
  if (text == nullptr) return false;
  if (value.empty()) {
    problem = std::string(key) + " senza testo";
  } else {
    *text = std::string(value);
  }
  return true;
}

bool startsAfterBlanks(std::string_view line, std::string_view text) {
  if (text.empty()) return false;
  const size_t first = line.find_first_not_of(' ');
  return first != std::string_view::npos && line.substr(first, text.size()) == text;
}

}  // namespace kvt
