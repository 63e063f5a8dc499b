#pragma once

#include "Platform/PlaceMap.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Classifies paths for cleanup. For now only the shared path functions that name the
// system-wide data areas outside the home folder.
class RuleEngine {
public:
    // The per-user temporary root that the system data areas end with: here the folder
    // the user's temporary files go to, $TMPDIR when it is an absolute path (trailing
    // slashes removed), otherwise "/tmp". Touches nothing on disk and never fails.
    static std::optional<std::string> userTempRoot();

    // The fixed system data areas, in order, followed by `userTemp` when given.
    static std::vector<std::string> systemDataAreas(const std::optional<std::string>& userTemp);

    // The system data areas as folders of this system: the fixed areas through the place
    // map, each replaced in its position by its places here (an area without any stays as
    // given), then, when `userTemp` is given, the shared temporary folders and `userTemp`.
    static std::vector<std::string> systemDataPlaces(const platform::PlaceMap& places,
                                                     const std::optional<std::string>& userTemp);
};

} // namespace orvane
