// The bye after the last message (endDialogue): a member of Call (calls/call.h).
#pragma once

#include "calls/call.h"
