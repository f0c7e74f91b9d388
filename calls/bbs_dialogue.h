// The list phase of a call: "L", the test of each list line, the end of the
// list at the BBS prompt.
#pragma once

#include <string>
#include <string_view>

namespace kvt {


// The message-line test on the first five characters of a list line.
bool isMessageLine(std::string_view candidate);

}  // namespace kvt
