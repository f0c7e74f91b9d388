// Placeholder until this subsystem is built.
#include "store/pending_lists.h"

namespace kvt {

std::string listFileName(std::string_view, std::string_view) { return {}; }
void selectEntry(Station&) {}

}  // namespace kvt
