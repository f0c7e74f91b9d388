// Placeholder until this subsystem is built.
#include "platform/printer.h"

namespace kvt {

std::unique_ptr<Printer> makeSystemPrinter(Files&) { return nullptr; }

}  // namespace kvt
