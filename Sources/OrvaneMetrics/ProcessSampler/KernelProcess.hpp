#pragma once

#include "OrvaneCore/Records/ProcessIdentity.hpp"

#include <cstdint>
#include <string>

namespace orvane {

// One process as the kernel lists it.
struct KernelProcess {
    ProcessIdentity identity;
    std::int32_t parentPID = 0;
    // The effective user id of the process's current credentials.
    std::uint32_t uid = 0;
    // The kernel's short command name, not the executable path.
    std::string command;
    // Stopped by a signal or by a tracer.
    bool isStopped = false;

    friend bool operator==(const KernelProcess&, const KernelProcess&) = default;
};

} // namespace orvane
