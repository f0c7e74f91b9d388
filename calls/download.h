// Fetching the requested files ("DF" + call) before the list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kvt {

class TextReader;


// The request lists of the download and upload phases share their format:
// one field per request; its first 20 characters go to the BBS, the local
// file is named by what follows the first blank (12 characters), or by the
// first 12 characters of a request without a blank.
std::string requestLocalName(std::string_view request);
// The next request that is not empty; false when the list holds none.
bool nextRequest(TextReader& list, std::string& request);
// True when the list's text holds at least one request (wherever it is read).
bool listHasRequests(const TextReader& list);

// What goes to the BBS of a request: its first 20 characters.
inline constexpr size_t kBbsNameWidth = 20;
// The line that ends a file in either direction (FBB's uploads, every
// download).
inline constexpr char kCtrlZ = '\x1a';

// The name a download is received under until the BBS prompt completes it.
inline constexpr const char* kDownloadTempName = "KVTDL.TMP";

}  // namespace kvt
