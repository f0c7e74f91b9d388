// For the call's tests on calls/' kit (CallKit): the text files and logs
// as the station's tests read them, and the registration's steps a test
// takes by hand to set up a moment of the reading.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calls/test_call.h"
#include "store/registration.h"

namespace kvt::call_test {

// Lines ended CR LF, as the station's text files are written.
inline std::string lines(const std::vector<std::string>& ls) {
  std::string out;
  for (const auto& l : ls) out += l + "\r\n";
  return out;
}

// The lines of KVT.ERR.
inline std::vector<std::string> errLines(const CallKit& kit) {
  std::vector<std::string> out;
  const std::string text = kit.dir.read("KVT.ERR");
  size_t from = 0;
  for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2) out.push_back(text.substr(from, at - from));
  return out;
}

inline Registrar registrarOf(CallStation& s) {
  return Registrar(s.reg, s.messageBase, s.io.files, s.journal, s.io.clock);
}

inline void beginReading(CallStation& s, const std::string& bbsCall, std::string_view line = {}) {
  registrarOf(s).beginReading(s.profile, bbsCall, line);
}

inline void registerHeader(CallStation& s, std::string_view line, const std::string& bbsNumber) {
  registrarOf(s).registerHeader(s.profile, line, bbsNumber);
}

}  // namespace kvt::call_test
