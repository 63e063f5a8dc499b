#pragma once

#include <string>

namespace orvane {

// Runs one shell script as root behind the administrator prompt. Returns when the script
// ran and succeeded; throws when it was not started, was cancelled or failed.
class PrivilegedRunner {
public:
    virtual ~PrivilegedRunner() = default;
    virtual void runAsAdministrator(const std::string& script, const std::string& prompt) = 0;
};

} // namespace orvane
