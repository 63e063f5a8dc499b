#pragma once

#include "OrvaneCore/Records/ProcessIdentity.hpp"
#include "OrvaneMetrics/ProcessSampler/KernelProcess.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The one place that reads the kernel's process list (/proc here). Stateless: every call
// reads afresh; nothing is reported, a failure is an empty list or an absent result, which
// callers take for a process that has gone. Start times are those of every process
// identity of the system, so identities recorded by one program match another's.
class ProcessTable {
public:
    ProcessTable() = delete;

    // Every process of the machine in the order /proc lists them; never process id 0.
    static std::vector<KernelProcess> all();
    static std::optional<KernelProcess> lookup(std::int32_t pid);
    // True only when a process with the identity's id exists now with the same start time.
    static bool isAlive(const ProcessIdentity& identity);
    // The full path of the process's executable.
    static std::optional<std::string> executablePath(std::int32_t pid);
};

} // namespace orvane
