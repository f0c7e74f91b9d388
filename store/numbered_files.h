// The files that name local message numbers. Packing renumbers the base, so
// each of these is rewritten with the new numbers, and expiry leaves alone
// every message a queue still names. One table holds every kind: a new file
// that names local numbers needs only its own entry in kNumberedFileKinds
// (numbered_files.cc), with the names of its files and its rewrite.
#pragma once

#include <string>
#include <vector>

#include "core/config.h"
#include "platform/files.h"

namespace kvt {

// New number of every old one; 0 = the message is gone (deleted).
struct Renumbering {
  std::vector<int> newNumber;  // indexed by the old number
  int operator()(int old) const {
    return (old >= 0 && old < static_cast<int>(newNumber.size())) ? newNumber[static_cast<size_t>(old)] : 0;
  }
};

struct NumberedFileKind {
  const char* kind;  // for the log
  // The names of the files of this kind that the station may hold (they
  // need not exist): the schedule's and those in the directory.
  std::vector<std::string> (*names)(Files& files, const Schedule& schedule);
  // The numbers the file's text names.
  std::vector<int> (*numbers)(const std::string& text);
  // The text with every number renumbered; a number of a message that is
  // gone leaves the file.
  std::string (*renumber)(const std::string& text, const Renumbering& map);
  // Its messages still wait to be sent, so they never expire.
  bool keepsMessages;
};

const std::vector<NumberedFileKind>& numberedFileKinds();

// The "MF" queues: one number a line in the number print form.
std::vector<std::string> queueFileNames(Files& files, const Schedule& schedule);
std::vector<int> queueNumbers(const std::string& text);
std::string renumberQueue(const std::string& text, const Renumbering& map);

// The "RF" files of messages listed and not yet read whole (read_queue.h).
std::vector<std::string> readQueueFileNames(Files& files, const Schedule& schedule);
std::vector<int> readQueueNumbers(const std::string& text);
std::string renumberReadQueue(const std::string& text, const Renumbering& map);

}  // namespace kvt
