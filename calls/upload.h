// Delivering the queued messages and files: members of Call (calls/call.h).
#pragma once

#include "calls/call.h"
