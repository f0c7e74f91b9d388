// The profile options that let one profile describe BPQ's and JNOS's
// mailboxes and keep a BBS's own words out of a stored message (NUMFROM,
// END, SKIP, PAGEOFF: their rows are in core/config_options.cc); the values
// live in SoftwareProfile::mail.
#pragma once

#include <string>
#include <string_view>

namespace kvt {

struct MailOptions {
  // NUMFROM=c: with NUM=n the number stands in list columns c to n (after
  // JNOS's marker and status letter); 1 = from the first column.
  int numberFrom = 1;
  // END=text: a line of a message being read that starts with it (blanks
  // before it allowed) ends the text: neither it, the empty line before
  // it, nor what follows up to the prompt is stored.
  std::string endText;
  // SKIP=text: a line of a message being read that starts with it, and
  // the empty line after it, are not stored.
  std::string skipText;
  // PAGEOFF=command: sent once a connection at the first prompt to switch
  // the BBS's paging off (FBB's "OP").
  std::string pageOffCommand;

  bool operator==(const MailOptions&) const = default;
};

// Whether line starts with text, blanks before it allowed; an empty text
// matches nothing.
bool startsAfterBlanks(std::string_view line, std::string_view text);

}  // namespace kvt
