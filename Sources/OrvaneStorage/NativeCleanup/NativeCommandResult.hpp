#pragma once

#include "OrvaneStorage/Model/RecoveredSpace.hpp"
#include "OrvaneStorage/Rules/NativeCommandID.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// What one confirmed run of a native cleanup command did.
struct NativeCommandResult {
    NativeCommandID id;
    std::int32_t exitStatus = 0;
    // The last 4000 characters of standard output followed by standard error.
    std::string outputTail;
    // Free space of the measured volume before and after; absent when either measurement
    // failed.
    std::optional<RecoveredSpace> recovered;

    bool succeeded() const { return exitStatus == 0; }

    friend bool operator==(const NativeCommandResult&, const NativeCommandResult&) = default;
};

} // namespace orvane
