#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace orvane {

// What LM Studio records of its downloaded models, read from "model-index-cache.json" and
// "model-data.json" in the home folder's ".lmstudio/.internal/" (read, never written).
struct LMStudioLoadRecord {
    // The latest load of each model folder whose identifiers the load table names.
    std::map<std::string, Date> loaded;
    // Every model folder the index lists, loaded or not.
    std::set<std::string> listed;

    friend bool operator==(const LMStudioLoadRecord&, const LMStudioLoadRecord&) = default;

    // Both empty when the index cannot be read or has no "models" array of objects; a
    // missing or malformed load table leaves `loaded` empty. Nothing fails; each file is
    // read only when it is a regular file of at most 64 MiB.
    static LMStudioLoadRecord read(std::string_view home);
};

} // namespace orvane
