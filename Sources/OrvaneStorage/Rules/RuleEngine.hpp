#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Classifies paths for cleanup. For now only the shared path functions that name the
// system-wide data areas outside the home folder.
class RuleEngine {
public:
    // The per-user temporary root that the system data areas end with. This platform
    // keeps no per-user temporary tree of that kind (per-user temporary files live in
    // /tmp, shared, or in the home folder), so there is never a value.
    static std::optional<std::string> userTempRoot();

    // The fixed system data areas, in order, followed by `userTemp` when given.
    static std::vector<std::string> systemDataAreas(const std::optional<std::string>& userTemp);
};

} // namespace orvane
