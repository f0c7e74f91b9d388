// Placeholder until this subsystem is built.
#include "calls/bbs_dialogue.h"

namespace kvt {

void startList(Station&) {}
void listLine(Station&, const std::string&) {}
bool isMessageLine(std::string_view) { return false; }

}  // namespace kvt
