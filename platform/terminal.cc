// Placeholder until this subsystem is built.
#include "platform/terminal.h"

namespace kvt {

struct Terminal::Impl {};
Terminal::Terminal() {}
Terminal::~Terminal() = default;
void Terminal::draw(const Screen&) {}
std::optional<Key> Terminal::poll() { return std::nullopt; }
int Terminal::pollFd() const { return -1; }
bool Terminal::alive() const { return false; }

}  // namespace kvt
