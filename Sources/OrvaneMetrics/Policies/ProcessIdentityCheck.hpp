#pragma once

#include "OrvaneCore/Records/ProcessIdentity.hpp"
#include "Platform/ProcessHandle.hpp"

#include <optional>

namespace orvane {

// A handle on the process of `identity`, opened first and then checked against the start
// time computed from the boot time shared by every program of the system, so that the
// handle is bound to exactly the verified process. Nothing when it has gone or its pid now
// belongs to another process.
std::optional<platform::ProcessHandle> openVerifiedProcess(const ProcessIdentity& identity);

} // namespace orvane
