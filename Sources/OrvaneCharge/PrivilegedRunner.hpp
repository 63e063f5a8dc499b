#pragma once

#include <string>
#include <vector>

namespace orvane {

// Runs one shell script as root behind the administrator prompt. Returns when the script
// ran and succeeded; throws when it was not started, was cancelled or failed.
class PrivilegedRunner {
public:
    virtual ~PrivilegedRunner() = default;

    // Runs `script` with /bin/sh, which reads `arguments` as $1, $2, …: a path handed over as
    // an argument never becomes part of the script's text.
    virtual void runAsAdministrator(const std::string& script,
                                    const std::vector<std::string>& arguments,
                                    const std::string& prompt) = 0;

    void runAsAdministrator(const std::string& script, const std::string& prompt) {
        runAsAdministrator(script, {}, prompt);
    }
};

} // namespace orvane
