#pragma once

#include <sys/types.h>

namespace orvane::platform {

// Whether `pid` belongs to the foreground process group of its controlling terminal: the
// job a user is typing into, which must never be stopped behind their back.
bool isTerminalForeground(pid_t pid);

} // namespace orvane::platform
