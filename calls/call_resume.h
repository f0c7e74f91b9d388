// The start of every call (resumeCall): a member of Call (calls/call.h).
#pragma once

#include "calls/call.h"
