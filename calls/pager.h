// The BBS pager's watch: members of Call (calls/call.h).
#pragma once

#include "calls/call.h"
