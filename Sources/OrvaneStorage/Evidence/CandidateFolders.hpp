#pragma once

#include "OrvaneStorage/Rules/RuleEngine.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The fixed tables of folders whose children the model is asked about, each turned into
// the folders of this system: an entry whose macOS place has places here is replaced, in
// its position, by them with the entry's own label; an entry without any stays as given
// (the index then simply has no row for it). A folder that came up earlier is not
// repeated, so a place that a later entry names literally (such as "~/.cache") keeps that
// entry's label. Each call builds a fresh list and touches nothing on disk.
namespace orvane::CandidateFolders {

struct Labelled {
    std::string path;
    // Shown to the model as where an item was found.
    std::string label;

    friend bool operator==(const Labelled&, const Labelled&) = default;
};

struct UserData {
    std::string path;
    std::string label;
    // Children smaller than this many allocated bytes are not offered.
    std::int64_t minSize = 0;

    friend bool operator==(const UserData&, const UserData&) = default;
};

// Conventional per-application folders of `home`, ending with the home folder itself,
// whose hidden folders are candidates.
std::vector<Labelled> conventionContainers(std::string_view home);

// Folders that hold the user's own data sets, each with its own minimum size.
std::vector<UserData> userDataContainers(std::string_view home);

// System-wide data folders, kept only where they lie in one of the rule engine's system
// data areas, followed by the per-user temporary folders.
std::vector<Labelled> systemDataContainers(const RuleEngine& rules);

} // namespace orvane::CandidateFolders
