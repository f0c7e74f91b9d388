// Everything the TNC sends arrives at Call::onLine (calls/call.h).
#pragma once

#include "calls/call.h"
