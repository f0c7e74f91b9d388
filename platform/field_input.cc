// Placeholder until this subsystem is built.
#include "platform/field_input.h"

namespace kvt {

std::string readTypedLine(Screen&, Keyboard&, Waiter&) { return {}; }
bool parseField(std::string_view, std::string&) { return true; }
std::string promptField(Screen&, Keyboard&, Waiter&, std::string_view, bool) { return {}; }

}  // namespace kvt
