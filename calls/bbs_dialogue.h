// The list phase of a call: "L", the test of each list line, the end of the
// list at the BBS prompt.
#pragma once

#include <string>
#include <string_view>

namespace kvt {

struct Station;

// Reopens the index, sends "L", shows and logs it.
void startList(Station& station);
// One received line in step Listing.
void listLine(Station& station, const std::string& line);
// One received line in step Reading: a text line, or a prompt that asks for
// the next message; the prompt after the last one ends the dialogue.
void readLine(Station& station, const std::string& line);
// The message-line test on the first five characters of a list line.
bool isMessageLine(std::string_view candidate);

}  // namespace kvt
