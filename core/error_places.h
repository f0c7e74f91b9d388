// Place numbers written to KVT.ERR: every step that can fail has its own.
// The ones with a recovery of their own (marked *) keep their historic
// numbers, which operators know from their logs; the rest are ours.
#pragma once

namespace kvt::place {

// Start-up and configuration.
inline constexpr int kOpenConfig = 150;          // * end with a message
inline constexpr int kOpenSchedule = 250;        // * ask the operator for one entry
inline constexpr int kProbeIndex = 1630;         // * go on to create it (a new index: not logged)
inline constexpr int kCreateIndex = 1660;        // * give it up
inline constexpr int kReadControlAtStart = 1670;
inline constexpr int kNoPortLine = 100;          // no "C" line in KVT.CNF
inline constexpr int kBadPortAddress = 110;         // "C" line that does not parse
inline constexpr int kOpenPort = 120;            // the port cannot be opened
inline constexpr int kNoProfile = 160;           // software without profile
inline constexpr int kConfigMissingKey = 130;    // "H" line without TNC, BEEP or MYCALL
inline constexpr int kConfigBadProfile = 140;    // "S" line short, non-digits, empty prompt
inline constexpr int kConfigNoSuchProfile = 142; // "P" line naming no "S" line
inline constexpr int kConfigBadOption = 144;     // "P" line option unknown or out of range
inline constexpr int kScheduleBadLine = 260;     // KVT.DAT line short or with non-digits
inline constexpr int kScheduleEmpty = 270;       // KVT.DAT without a single entry
inline constexpr int kTypedEntryBad = 280;       // the typed entry has a bad field
inline constexpr int kConfigBadKeep = 135;       // "KEEP" beyond 0-999
inline constexpr int kConfigBadCalls = 137;      // "CALLS" neither ALL nor ONE
inline constexpr int kConfigBadTrans = 138;      // "TRANS" neither N, C nor T
inline constexpr int kStatusPageLine = 170;      // "W" line that does not parse, or no TOKEN off loopback
inline constexpr int kStatusPageOpen = 175;      // the status page's address cannot be served

// TNC link.
inline constexpr int kSerialRead = 820;          // * close, reopen, restart the loop
inline constexpr int kSerialWrite = 830;
inline constexpr int kTncNoAnswer = 840;          // no "MONITOR was" to a call's "MON OFF": reopen, set up
inline constexpr int kLinkNoAnswer = 850;         // nothing back after a call's connect: reopen, set up
inline constexpr int kCallFailed = 860;           // a call that ended without its bye: one line, the BBS and how

// Logs.
inline constexpr int kAppendLog = 900;
inline constexpr int kTrafficDump = 910;
inline constexpr int kRotateLog = 920;           // a full log cannot be moved aside
inline constexpr int kHistoryAppend = 930;       // a call's line cannot be added to KVT.HIS

// Help viewer.
inline constexpr int kOpenHelp = 3020;           // * "** Manca file kvt.hlp "
inline constexpr int kReadHelp = 3030;           // KVT.HLP holds no line at all

// Day list viewer.
inline constexpr int kOpenMessageToShow = 3280;  // * "** Messaggio non trovato!"
inline constexpr int kOpenMessageToPrint = 3430; // * retry (Escape leaves)
inline constexpr int kPrint = 3440;
inline constexpr int kDeleteMessageFile = 3940;  // * message + number, go on
inline constexpr int kKillHeader = 3950;
inline constexpr int kOpenIndexForList = 4040;   // * message, read a line, back to the loop
inline constexpr int kReadIndexForList = 4050;

// Pending lists of the selected entry.
inline constexpr int kOpenPendingList = 3590;    // * 53: messagesDone
inline constexpr int kOpenDownloadList = 3650;   // * 53: downloadsDone
inline constexpr int kOpenUploadList = 3680;     // * 53: uploadsDone
inline constexpr int kStoreTransferState = 3700;
inline constexpr int kPendingOverflow = 3710;

// Database check.
inline constexpr int kCheckOpenMessage = 4640;   // * 53: mark the header deleted
inline constexpr int kCheckIndex = 4650;
inline constexpr int kCheckDamagedControl = 4660;

// Composition.
inline constexpr int kComposeIndex = 4800;
inline constexpr int kComposeCreateText = 4810;
inline constexpr int kComposeWriteText = 4820;
inline constexpr int kComposeAppendPending = 4830;
inline constexpr int kComposeNumberTooLarge = 4840;
inline constexpr int kComposeLength = 4850;
inline constexpr int kComposeDamagedControl = 4860;

// Transfer requests.
inline constexpr int kRequestCreate = 5000;
inline constexpr int kRequestWrite = 5010;
inline constexpr int kRequestDelete = 5020;
inline constexpr int kRequestReopen = 5030;

// Download.
inline constexpr int kReadDownloadRequest = 5450;  // * end-of-requests check
inline constexpr int kCreateDownloadFile = 5510;   // *
inline constexpr int kDownloadEndOfFile = 5560;    // *
inline constexpr int kWriteDownloadLine = 5570;    // * the line is lost
inline constexpr int kKillDownloadList = 5580;
inline constexpr int kFinishDownloadFile = 5590;
inline constexpr int kDownloadRefused = 5600;      // Ctrl-Z first: the BBS sent no file

// Upload.
inline constexpr int kOpenUploadFile = 6750;       // * next request at once
inline constexpr int kReadUploadRequest = 6700;
inline constexpr int kKillUploadList = 6760;
inline constexpr int kUploadIndex = 6800;
inline constexpr int kOpenMessageText = 6810;
inline constexpr int kKillPendingList = 6820;
inline constexpr int kMessageRefused = 6830;       // the BBS refused a send command
inline constexpr int kUploadRefused = 6840;        // the BBS refused an upload command
inline constexpr int kDropServedItem = 6850;       // a served item could not leave its list

// Registration and the BBS dialogue.
inline constexpr int kListIndexOpen = 7000;
inline constexpr int kRegisterHeader = 7010;
inline constexpr int kRegisterNumberTooLarge = 7030;
inline constexpr int kCreateMessageFile = 7040;
inline constexpr int kWriteMessageLine = 7050;
inline constexpr int kCloseBatch = 7060;
inline constexpr int kListNumberTooWide = 7100;    // a list number longer than its field
inline constexpr int kWaitingList = 7080;          // the "RF" file of a BBS
inline constexpr int kRegisterDamagedControl = 7090;
inline constexpr int kReadRefused = 7110;          // the BBS no longer holds a listed message
inline constexpr int kReadMessagesList = 7120;     // the "AF" file of a BBS: its messages read whole

// Forwarding sessions.
inline constexpr int kForwardHeader = 7200;        // a forwarded message's header
inline constexpr int kForwardText = 7210;          // its MSGn.DAT
inline constexpr int kForwardBid = 7220;           // KVT.BID
inline constexpr int kForwardPartial = 7230;       // the part kept for a resume
inline constexpr int kForwardSession = 7240;       // the session broke off (protocol, damaged message)
inline constexpr int kForwardOwnBid = 7250;        // KVT.SER or OWNBID: a BID for an own message

// Housekeeping of the message base: expiry and packing.
inline constexpr int kExpiryIndex = 4900;
inline constexpr int kExpiryRemoveText = 4910;
inline constexpr int kExpiryQueue = 4920;        // a queue file cannot be read: nothing expires
inline constexpr int kPackIndex = 4930;
inline constexpr int kPackQueue = 4940;
inline constexpr int kPackPlan = 4950;
inline constexpr int kPackApply = 4960;
inline constexpr int kBaseFull = 4970;           // full and nothing to pack: the row-24 notice

}  // namespace kvt::place
