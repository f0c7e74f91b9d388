/*
 * Builds one record per simulated BBS kind, holding its texts, list columns, pager settings and
 * the profile data that describes them to the station, and expands the "{name}" placeholders in
 * such texts. Each builder fills a record of its own; makeRecords gathers the five and lets common
 * fill the texts a kind left empty. kindRecord builds the table on its first call and then only
 * hands out references, and kindByOption searches it by option name. The records keep their
 * placeholders: values go in only when a caller passes a text through fill.
 */
#include "tools/tncsim/bbs_kinds.h"

#include <algorithm>
#include <array>

namespace tncsim {
namespace {

using F = ListField;

// FBB 7.0.11 as measured against the real one: left-aligned numbers in
// 1-6, type 8, size ending at 17, to 19, route 25 ("@", the BBS from 26:
// the profile takes it from there), from 33, date/time 40, subject 50.
BbsKindRecord fbb() {
  BbsKindRecord k;
  k.option = "fbb";
  k.profileName = "FBB     ";
  // Slots in order: type, size, to, from, route, date, title, so route (26) comes after from (33)
  // here although it stands further left on the line. Seven values are copied, so profileColumns
  // must hold at least that many.
  const int columns[7] = {8, 13, 19, 33, 26, 40, 50};
  std::copy(columns, columns + 7, k.profileColumns);
  // Has to stay the literal end of the prompt line set below, since it describes that prompt.
  k.profilePromptText = "(H for help) >";
  // Quotes pieces of texts set further down: PAGER is the tail of pager.text, PAGEKEY and PAGEOFF
  // repeat removeKey and offCommand, END comes from readTail, SKIP from readHead, and "***" opens
  // the error answers. Change one of those and this line must change with it.
  k.optionLine =
      "NUM=6 UPLOAD=FBB REFUSE=*** PAGER=\"C = remove paging -->\" PAGEKEY=C PAGEOFF=OP "
      "END=\"--- End of message#\" SKIP=\"(This message has been read\"";
  // Six digits, so the left-aligned number fills columns 1 to 6 and leaves 7 blank before the type
  // at 8.
  k.firstNumber = 123456;
  k.greeting = {"[FBB-7.0.11-AB1FHMRX$]", "{call} BBS, QTH JN45NL.", "Hello, you are now on channel 1.",
                "Here are {active} active messages, {last} is last message and ",
                "{listed} is the last you have listed.", ""};
  // The greeting's first line without its "B1" letters; the rest of the identification is the same
  // and should be kept so when either is edited.
  k.sidPlain = "[FBB-7.0.11-AFHMRX$]";
  k.greetingListsFresh = true;
  k.promptLines = {"(1) {call} BBS (H for help) >"};
  k.unreadNotice = {"", "You have {unread} new (unread) message(s).", ""};
  k.heading = "Msg#   TSLD  Size To    @Route  From   Date/Time Subject  [LC-choice: *]";
  k.blankBeforeHeading = true;
  // Each entry is start column, field, width and, where true, right alignment. Size starts at 12
  // with width 6, so it ends at 12 + 6 - 1 = 17; a three-digit size occupies 15 to 17.
  k.columns = {{1, F::Number, 0},  {8, F::TypeStatus, 4}, {12, F::Size, 6, true}, {19, F::To, 6},
               {25, F::AtRoute, 7}, {33, F::From, 6},    {40, F::Date, 9},        {50, F::Title, 0}};
  k.emptyList = "There are no such messages (message choice: *).";
  k.readHead = {"From        : {from}",
                "To          : {addressee}",
                "Type/Status : {type}N",
                "Date/Time   : {fbbdate}",
                "BID (MID)   : {number}_{call}",
                "Message #   : {number}",
                "Subject     : {title}",
                "",
                "(This message has been read {times3} times so far in this BBS).",
                ""};
  k.readTail = {"", "         --- End of message#: {number} from {from} to {to} ---", ""};
  k.notFound = "*** Error : Message #{arg} does not exist.";
  k.pager.text = "ENTER = continue, A = Abort, N = Next, C = remove paging -->";
  k.pager.defaultLines = 20;
  k.pager.removeKey = "C";
  k.pager.abortKeys = {"A", "N"};
  k.pager.offCommand = "OP";
  k.pager.offAnswer = {"OP: You will now have no paging."};
  k.pager.onAnswer = {"OP: You will now have paging."};
  // Same as the width of the To column in the list above.
  k.maxTo = 6;
  k.toTooLong = "*** Error : The field {to} is too long.";
  k.routeTooLong = "*** Error : The address for {route} is incorrect.";
  k.subjectQuestion = "Enter the title for this message to {to} : ";
  k.textQuestion = "Enter the text for this message, end with Ctrl-Z or /EX on a blank line) : ";
  k.sentAnswer = "Mid: {sent}_{call}  Size: {size} bytes";
  k.sentMessagesListed = true;
  k.downloads = FileService::CtrlZ;
  k.fileNotFound = "*** Error : Filename {name} does not exist.";
  k.uploads = UploadKind::Fbb;
  k.uploadNoName = "*** Error : The filename is missing.";
  k.uploadDescribe = "Describe the file, max 40 characters :";
  k.uploadStart = "Upload file {name} (end with Ctrl-Z).";
  k.farewell = {"You have been connected {seconds2}s - Computer time :  0s", "Bye, and welcome back."};
  return k;
}

// The texts the Italian test kinds share.
void italian(BbsKindRecord& k) {
  // Callers run this before setting their own fields, because each assignment here overwrites
  // whatever the record already held.
  k.emptyList = "Nessun messaggio nuovo.";
  k.notFound = "Messaggio {n} inesistente.";
  k.subjectQuestion = "Oggetto:";
  k.textQuestion = "Testo del messaggio, termina con /EX:";
  k.sentAnswer = "Messaggio registrato.";
  k.fileNotFound = "File non trovato: {name}";
  k.uploadNoName = "Manca il nome del file.";
  k.uploadStart = "Invia il file {name}, una pausa lo chiude.";
  k.uploadDone = "File {name} ricevuto, {lines} righe.";
  k.farewell = {"73 de {call}, arrivederci!"};
}

// An FBB-like list with right-aligned five-column numbers and an "@ BBS" column.
BbsKindRecord fbb5() {
  BbsKindRecord k;
  italian(k);
  k.option = "fbb5";
  // The same padded name as the fbb kind: the two records differ in option, which is what
  // kindByOption compares, so profileName cannot identify a kind.
  k.profileName = "FBB     ";
  const int columns[7] = {7, 10, 16, 31, 24, 39, 49};
  std::copy(columns, columns + 7, k.profileColumns);
  k.greeting = {"[FBB-7.00-ABFHMR$]", "Benvenuto alla BBS {call} di Milano.", "Ci sono {fresh} messaggi nuovi."};
  // Differs from the greeting's first line only by the "1" after "AB".
  k.sidB1 = "[FBB-7.00-AB1FHMR$]";
  k.promptLines = {"{call} BBS>"};
  k.heading = "Msg#  TS  Size To      @ BBS  From    Date      Subject";
  // The entries are not in column order: Date at 39 stands before From at 31. The start column,
  // not the position in this list, tells where a field belongs.
  k.columns = {{1, F::Number, 5, true}, {7, F::TypeStatus, 2}, {10, F::Size, 5, true}, {16, F::To, 6},
               {24, F::AtRoute, 6},      {39, F::Date, 0},       {31, F::From, 6},        {49, F::Title, 0}};
  k.readHead = {"From    : {from}", "To      : {addressee}", "Date    : {date}", "Msg #   : {number}",
                "Subject : {title}", ""};
  return k;
}

// The routing glued to the addressee, prompt "de CALL>".
BbsKindRecord pbbs() {
  BbsKindRecord k;
  italian(k);
  k.option = "pbbs";
  k.profileName = "PBBS    ";
  // The route slot is 0 because this list has no route column of its own: the Addressee field, 16
  // to 31, carries it together with the addressee.
  const int columns[7] = {7, 10, 16, 33, 0, 41, 47};
  std::copy(columns, columns + 7, k.profileColumns);
  k.greeting = {"[PBBS-2.1-H$]", "{call} PBBS - Milano", "Comandi: B D H L R S U"};
  k.promptLines = {"de {call}>"};
  k.heading = "Msg#  TS  Size To@BBS           From    Date  Subject";
  k.columns = {{1, F::Number, 5, true}, {7, F::TypeBlank, 2}, {10, F::Size, 5, true}, {16, F::Addressee, 16},
               {41, F::DayMonth, 0},     {33, F::From, 6},     {47, F::Title, 0}};
  k.readHead = {"Msg# {number}  Da: {from}  A: {addressee}  Data: {daymonth}", "Oggetto: {title}"};
  return k;
}

// BPQ's mail server: "L" lines without a heading,
// "59  10-Dec PY  194 KD6AKC @W4VPN  KX4O   Re:Saturday Morning Test";
// a read in labelled lines ended by "[End of Message #n from CALL]";
// paging only when the user asked for it.
BbsKindRecord bpq() {
  BbsKindRecord k;
  k.option = "bpq";
  k.profileName = "BPQ     ";
  // The date slot is 0 although the list shows a date: it stands at column 5, ahead of the type.
  // Route is 28, one past the "@" at 27.
  const int columns[7] = {12, 14, 20, 35, 28, 0, 42};
  std::copy(columns, columns + 7, k.profileColumns);
  // END is the start of readTail, PAGER is the whole of pager.text and REFUSE is the first word of
  // notFound, so these have to be edited together.
  k.optionLine = "NUM=3 REFUSE=Message END=\"[End of Message #\" PAGER=\"<A>bort, <R Msg(s)>, <CR> = Continue..>\"";
  k.firstNumber = 57;
  k.greeting = {"[BPQ-6.0.24.1-B1FWIHJM$]", "Hello. Latest Message is {last}, Last Listed is {listed}"};
  k.promptLines = {"de {call}>"};
  // Matches the sample line above: "194" right-aligned in 15 to 18 lands on 16 to 18, and "KD6AKC"
  // starts at 20.
  k.columns = {{1, F::Number, 0},        {5, F::DayMon, 6},  {12, F::TypeRead, 2}, {15, F::Size, 4, true},
               {20, F::To, 6},           {27, F::AtRoute, 7}, {35, F::From, 6},       {42, F::Title, 0}};
  k.emptyList = "No Messages found";
  k.readHead = {"From: {from}",   "To: {addressee}",     "Type/Status: {type}N", "Date/Time: {daymon} {hhmm}Z",
                "Bid: {number}_{call}", "Title: {title}", ""};
  k.readTail = {"[End of Message #{number} from {call}]"};
  k.notFound = "Message {n} not found";
  k.pager.text = "<A>bort, <R Msg(s)>, <CR> = Continue..>";
  k.pager.abortKeys = {"A"};
  k.noTo = "Invalid Command";
  k.subjectQuestion = "Enter Title (only):";
  k.textQuestion = "Enter Message Text (end with /ex or ctrl/z)";
  k.sentAnswer = "Message: {number} Bid:  {number}_{call} Size: {size}";
  k.sentMessagesListed = true;
  // With downloads and uploads both None, this record sets none of the file texts.
  k.downloads = FileService::None;
  k.uploads = UploadKind::None;
  k.farewell = {"73 de {call}"};
  k.unknownCommand = "Invalid Command";
  return k;
}

// JNOS's mailbox: "L" opens with the area and its counts and a heading;
// each line a marker and a status letter before the number; "More(N=no)? "
// every 20 lines; the prompt ends in " >".
BbsKindRecord jnos() {
  BbsKindRecord k;
  k.option = "jnos";
  k.profileName = "JNOS    ";
  // The first slot points at the status letter in column 2, left of the number, and size (38) lies
  // to the right of to (9) and from (23). Route and date are 0.
  const int columns[7] = {2, 38, 9, 23, 0, 0, 44};
  std::copy(columns, columns + 7, k.profileColumns);
  k.profilePromptText = " >";
  // NUMFROM and NUM are the first and last column of the number: it starts at 4 with width 3, so
  // it ends at 6. "Invalid" opens notFound, noTo and unknownCommand alike.
  k.optionLine = "NUMFROM=4 NUM=6 REFUSE=Invalid PAGER=\"More(N=no)? \"";
  k.firstNumber = 1;
  k.greeting = {"[JNOS-2.0-B1FHIM$]", "Welcome to the {call} JNOS mailbox."};
  // The short form of its prompt, on one line: the longer one puts
  // "Current msg# n." on a line of its own before the command letters.
  k.promptLines = {"Area: ita (#{last}) >"};
  k.listIntro = {"Mail area: ita", "{active} messages -  {fresh} new"};
  k.heading = "St.  #  TO            FROM     DATE   SIZE SUBJECT";
  k.columns = {{2, F::Status, 1},     {4, F::Number, 3, true}, {9, F::Addressee, 13}, {23, F::From, 8},
               {32, F::MonDay, 6},    {38, F::Size, 5, true},  {44, F::Title, 35}};
  k.readHead = {"Message #{number} ", "Date: {monday} {hhmm}", "From: {from}", "To: {addressee}",
                "Subject: {title}", ""};
  k.notFound = "Invalid Message number {n}";
  k.pager.text = "More(N=no)? ";
  k.pager.defaultLines = 20;
  k.pager.abortKeys = {"N"};
  k.noTo = "Invalid command";
  k.subjectQuestion = "Subject: ";
  k.textQuestion = "Enter message.  End with /EX or ^Z in first column (^A aborts):";
  k.sentAnswer = "Msg queued";
  k.sentMessagesListed = true;
  k.downloads = FileService::None;
  k.uploads = UploadKind::None;
  k.farewell = {"Thank you for calling the {call} JNOS mailbox."};
  k.unknownCommand = "Invalid command";
  return k;
}

// Runs after a kind's builder and touches only empty texts, so bpq keeps its "Invalid Command"
// while fbb gets the Italian wording. A kind therefore cannot ask for an empty answer here: an
// empty string counts as not set.
void common(BbsKindRecord& k) {
  if (k.noTo.empty()) k.noTo = "Manca il destinatario.";
  if (k.noSubject.empty()) k.noSubject = "Messaggio annullato.";
  if (k.help.empty()) k.help = "L lista, R n leggi, S[P|B] call scrivi, D file scarica, U file invia, B fine";
  if (k.unknownCommand.empty()) k.unknownCommand = "Comando sconosciuto: {word}";
}

// The order must follow the numeric values of BbsKind, because kindRecord uses the enumerator as
// the index. A new kind needs its builder at the matching place, a larger array size here and in
// kindRecord, and an entry in kindByOption's loop.
std::array<BbsKindRecord, 5> makeRecords() {
  std::array<BbsKindRecord, 5> all = {fbb(), pbbs(), fbb5(), bpq(), jnos()};
  for (BbsKindRecord& k : all) common(k);
  return all;
}

}  // namespace

// The table is a function-local static, built once on the first call and kept until the program
// ends, so callers such as Bbs may hold the reference. A value outside the table makes at() throw
// std::out_of_range.
const BbsKindRecord& kindRecord(BbsKind kind) {
  static const std::array<BbsKindRecord, 5> records = makeRecords();
  return records.at(static_cast<size_t>(kind));
}

// The match is exact, case included. When nothing matches, out keeps its earlier value, so callers
// must look at the result first.
bool kindByOption(const std::string& option, BbsKind& out) {
  for (BbsKind k : {BbsKind::Fbb, BbsKind::Pbbs, BbsKind::Fbb5, BbsKind::Bpq, BbsKind::Jnos}) {
    if (option == kindRecord(k).option) {
      out = k;
      return true;
    }
  }
  return false;
}

// Copies text, replacing each "{key}" by its value in one pass. With sent = 3 and call = X, "Mid:
// {sent}_{call}" first yields "Mid: ", then "3", "_" and "X". If a key occurs twice in values, the
// first pair wins.
std::string fill(const std::string& text, const std::vector<std::pair<std::string, std::string>>& values) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t open = text.find('{', i);
    if (open == std::string::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, open - i);
    const size_t close = text.find('}', open);
    // A brace that is never closed is ordinary text: the rest is copied as it stands and the scan
    // ends.
    if (close == std::string::npos) {
      out += text.substr(open);
      break;
    }
    const std::string key = text.substr(open + 1, close - open - 1);
    bool found = false;
    for (const auto& [k, v] : values) {
      if (k == key) {
        out += v;
        found = true;
        break;
      }
    }
    // An unknown key stays visible with its braces, so a text can be filled in stages, a later
    // call supplying what an earlier one lacked.
    if (!found) out += text.substr(open, close - open + 1);
    // Goes on behind the closing brace in the source text, so braces inside an inserted value,
    // such as a message title, are not expanded in this pass.
    i = close + 1;
  }
  return out;
}

}  // namespace tncsim
