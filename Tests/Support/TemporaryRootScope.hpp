#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace orvane::testing {

// Sets TMPDIR for one test (unset for none), so that a folder of the fixture is the user's
// temporary root; the previous value comes back at the end.
struct TemporaryRootScope {
    explicit TemporaryRootScope(const std::optional<std::string>& folder) {
        if (const char* old = std::getenv("TMPDIR")) {
            previous = old;
        }
        if (folder) {
            ::setenv("TMPDIR", folder->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    ~TemporaryRootScope() {
        if (previous) {
            ::setenv("TMPDIR", previous->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    TemporaryRootScope(const TemporaryRootScope&) = delete;
    TemporaryRootScope& operator=(const TemporaryRootScope&) = delete;
    std::optional<std::string> previous;
};

} // namespace orvane::testing
