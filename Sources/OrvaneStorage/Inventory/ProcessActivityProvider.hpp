#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Answers whether data is in use by a running process. The two tests are written once here
// over the lists an implementation supplies.
class ProcessActivityProvider {
public:
    virtual ~ProcessActivityProvider() = default;

    // Lower-cased file names of running executables.
    virtual std::set<std::string> runningProcessNames() const = 0;
    // Lower-cased identifiers of running applications.
    virtual std::set<std::string> runningBundleIDs() const = 0;
    // Absolute working folders of running processes.
    virtual std::vector<std::string> runningWorkingDirectories() const { return {}; }
    // Absolute executable paths of running processes.
    virtual std::vector<std::string> runningExecutablePaths() const { return {}; }

    // Whether a working folder is `path` or lies below it ("/" covers any known folder).
    // Without a list, the provider's own is read; a caller testing many paths passes one.
    bool isWorkedIn(std::string_view path,
                    const std::optional<std::vector<std::string>>& workingDirectories = {}) const;
    // Whether an executable lies below `path`; no equality test, no special case for "/".
    bool isRunFrom(std::string_view path,
                   const std::optional<std::vector<std::string>>& executables = {}) const;
};

// The bundle of an executable: the text before its first ".app/", followed by ".app".
std::optional<std::string> appBundleOf(std::string_view executable);

} // namespace orvane
