#pragma once

#include "Platform/FileDescriptor.hpp"

namespace orvane::platform {

// SIGTERM, SIGINT and SIGHUP, blocked for the calling thread and every thread it starts
// afterwards, and readable from the returned signalfd instead (close-on-exec, non-blocking),
// so that a daemon handles a stop in ordinary code and never dies by a signal's default.
// An invalid descriptor when either step fails.
FileDescriptor blockStopSignals();

} // namespace orvane::platform
