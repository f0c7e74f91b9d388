// Placeholder until this subsystem is built.
#include "store/message_index.h"

namespace kvt {

RecordFile::Record encodeRecord(const IndexRecord&) { return {}; }
IndexRecord decodeRecord(const RecordFile::Record&) { return {}; }
std::string fitLeft(std::string_view v, size_t) { return std::string(v); }
std::string fitRight(std::string_view v, size_t) { return std::string(v); }
void blankTextFields(IndexRecord&) {}
int readControl(RecordFile&, ControlRecord&) { return 0; }
int writeControl(RecordFile&, const ControlRecord&) { return 0; }
int readHeader(RecordFile&, int, MessageHeader&) { return 0; }
int writeHeader(RecordFile&, int, const MessageHeader&) { return 0; }
std::string messageFileName(int) { return {}; }
void storeTransferState(Station&) {}
void resetTransferCount(Station&) {}

}  // namespace kvt
