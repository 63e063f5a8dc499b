#pragma once

#include "OrvaneStorage/Rules/NativeCommandID.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// A developer tool's own command that clears its cache, from a fixed table.
struct NativeCommand {
    NativeCommandID id;
    // A bare tool name, found in the tool folders, or an absolute path.
    std::string executable;
    // The arguments of the real clean-up.
    std::vector<std::string> arguments;
    // The arguments of a run that changes nothing and reports; absent when the tool has none.
    std::optional<std::vector<std::string>> dryRunArguments;
    // Short user-facing name.
    std::string title;
    // One user-facing sentence on what the command removes.
    std::string detail;

    // The table's entry for `id`.
    static const NativeCommand& of(NativeCommandID id);

    // The executable and the arguments joined by single spaces, unquoted: for display and
    // as the audit target, never for running.
    std::string commandLine() const;

    friend bool operator==(const NativeCommand&, const NativeCommand&) = default;
};

} // namespace orvane
