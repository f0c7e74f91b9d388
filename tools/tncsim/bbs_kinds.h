// What each kind of simulated BBS says and the rules it keeps, as data: the
// Bbs of bbs.h reads one record and has no code of its own per kind. Texts
// are templates: {name} is replaced by a value of the moment (the BBS's
// call, a message's fields, counts); see fill() in bbs_kinds.cc. The formats
// of bpq and jnos are written from those programs' own documentation.
#pragma once

#include <string>
#include <vector>

#include "tools/tncsim/sim_options.h"

namespace tncsim {

// A field of a message as one column of the "L" answer shows it.
enum class ListField {
  Number,      // the message number
  TypeStatus,  // type and "N", as fbb writes it: "PN"
  TypeRead,    // type and N (not yet read) or Y: "PY"
  TypeBlank,   // type and a blank: "B "
  Status,      // status letter alone: N (not yet read), Y (read)
  Size,        // bytes of the text
  To,          // addressee
  AtRoute,     // "@" and the route, blank without one
  Addressee,   // addressee and "@route" glued
  From,
  Date,        // MMDD/HHMM as the library keeps it
  DayMonth,    // dd/mm
  DayMon,      // dd-Mon
  MonDay,      // Mon dd
  Title,
};

struct ListColumn {
  int column;  // from 1
  ListField field;
  int width;   // cut to it (and blank-padded); 0 = as long as it is
  bool right = false;
};

// How the BBS pages a command's answer.
struct PagerRules {
  std::string text;             // sent without a line end; empty = never pages
  int defaultLines = 0;         // lines of a page, the pager's own included; 0 = off unless asked
  std::string removeKey;        // this answer stops paging for the connection
  std::vector<std::string> abortKeys;  // these drop the rest of the answer
  std::string offCommand;       // a command that switches paging over (fbb's OP)
  std::vector<std::string> offAnswer;  // its answer when paging goes off
  std::vector<std::string> onAnswer;   // and when it comes back on
};

enum class FileService { None, CtrlZ, Plain };  // downloads: none, fbb's, plain lines
enum class UploadKind { None, Fbb, Gap };        // fbb's dialogue, or ended by a pause

struct BbsKindRecord {
  const char* option;       // the --kind value
  std::string profileName;  // 8 characters
  // The "S" line's columns (type, size, to, from, @BBS, spare, title), and
  // the prompt text it matches (empty: the whole last prompt line).
  int profileColumns[7];
  std::string profilePromptText;
  std::string optionLine;  // the "P" line without "P" and the name; empty = none
  // Numbers: renumbered from this upwards, oldest first (0: as the library has them).
  int firstNumber = 0;

  std::vector<std::string> greeting;
  // The SID in place of the greeting's first line under --forward plain
  // (no B1) or b1 (B1 offered); empty = the greeting's own.
  std::string sidPlain;
  std::string sidB1;
  bool greetingListsFresh = false;  // fbb shows what is new at once
  std::vector<std::string> promptLines;  // the last holds the prompt
  std::vector<std::string> unreadNotice;  // before every prompt while messages wait unread

  std::vector<std::string> listIntro;  // before the heading
  std::string heading;                 // empty = none
  bool blankBeforeHeading = false;
  std::vector<ListColumn> columns;
  std::string emptyList;               // empty = only the intro

  std::vector<std::string> readHead;   // before the body
  std::vector<std::string> readTail;   // after it
  std::string notFound;

  PagerRules pager;

  // Send: the longest addressee and route taken (0 = any) and the refusals.
  int maxTo = 0;
  std::string toTooLong, routeTooLong;
  std::string noTo;
  std::string subjectQuestion, textQuestion, sentAnswer, noSubject;
  bool sentMessagesListed = false;  // what the station sends shows in its "L"

  FileService downloads = FileService::Plain;
  std::string fileNotFound;  // after the Ctrl-Z line for fbb
  UploadKind uploads = UploadKind::Gap;
  std::string uploadNoName, uploadDescribe, uploadStart, uploadDone;

  std::vector<std::string> farewell;
  std::string help, unknownCommand;
};

const BbsKindRecord& kindRecord(BbsKind kind);
// The kind of a --kind value; false when there is none.
bool kindByOption(const std::string& option, BbsKind& out);

// text with every {key} replaced by values[key]; an unknown key stays.
std::string fill(const std::string& text, const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace tncsim
