/*
 * Passes what the BBS received to the store of the BBS in session and reports the result as an
 * event; an empty path from the store means nothing was written.
 */
#include "tools/tncsim/bbs_carrier.h"

#include "tools/tncsim/tnc.h"

namespace tncsim {

void BbsCarrier::storeMessage(const ReceivedMessage& m) {
  const std::string path = keeping_->saveMessage(m);
  events_(path.empty() ? "message lost: cannot write" : "received message " + path);
}

void BbsCarrier::storeFile(const std::string& name, const std::vector<std::string>& lines) {
  const std::string path = keeping_->saveFile(name, lines);
  events_(path.empty() ? "file lost: cannot write " + name : "received file " + path);
}

}  // namespace tncsim
