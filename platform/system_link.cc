// Placeholder until this subsystem is built.
#include "platform/serial_link.h"

namespace kvt {

std::unique_ptr<SerialLink> makeSystemLink() { return nullptr; }

}  // namespace kvt
