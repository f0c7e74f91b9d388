// The status page's answer to one request, from the snapshot: the target
// is read (400 when it does not read), the token checked (401 and nothing
// else without it), the method checked (GET and HEAD only, 405 otherwise),
// then the page named (404 when none). Nothing here writes anything.
#pragma once

#include <string_view>

#include "platform/http_server.h"
#include "web/status_snapshot.h"

namespace kvt {

HttpResponse answerRequest(const HttpRequest& request, const StatusSnapshot& snapshot, std::string_view token);

}  // namespace kvt
