// Placeholder until this subsystem is built.
#include "platform/port_spec.h"

namespace kvt {

int parsePortSpec(std::string_view, PortSpec&, std::string&) { return 0; }

}  // namespace kvt
