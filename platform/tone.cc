// Placeholder until this subsystem is built.
#include "platform/tone.h"

namespace kvt {

std::vector<Note> parseMml(std::string_view, MmlState&) { return {}; }
void playTune(std::string_view, MmlState&, ToneOutput&, Waiter&) {}
std::unique_ptr<ToneOutput> makeSystemTone() { return nullptr; }

}  // namespace kvt
