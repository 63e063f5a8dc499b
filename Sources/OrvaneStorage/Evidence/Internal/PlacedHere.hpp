#pragma once

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "Platform/PlaceMap.hpp"

#include <set>
#include <string>
#include <vector>

namespace orvane {

// A fixed table of folders (entries with a `path`, and maybe a `label`) as folders of
// this system: an entry whose macOS place has places here is replaced, in its position, by
// copies carrying each place, and a label that names the macOS place names the place here
// instead ("under ~/Library/Caches" becomes "under ~/.cache"); an entry without any stays
// as given. A folder that came up earlier is not repeated, and a place that another entry
// names literally is left to that entry.
template <typename Entry>
std::vector<Entry> placedHere(const std::vector<Entry>& entries, const platform::PlaceMap& places) {
    std::set<std::string> literal;
    for (const Entry& entry : entries) {
        if (places.linuxPlaces(entry.path).empty()) {
            literal.insert(entry.path);
        }
    }
    std::vector<Entry> result;
    std::set<std::string> seen;
    for (const Entry& entry : entries) {
        const std::vector<std::string> here = places.linuxPlaces(entry.path);
        if (here.empty()) {
            if (seen.insert(entry.path).second) {
                result.push_back(entry);
            }
            continue;
        }
        for (const std::string& place : here) {
            if (literal.contains(place) || !seen.insert(place).second) {
                continue;
            }
            Entry placed = entry;
            placed.path = place;
            if constexpr (requires { placed.label; }) {
                const std::string macShown = PathUtil::abbreviate(entry.path, places.home());
                if (const auto at = placed.label.find(macShown); at != std::string::npos) {
                    placed.label.replace(at, macShown.size(),
                                         PathUtil::abbreviate(place, places.home()));
                }
            }
            result.push_back(std::move(placed));
        }
    }
    return result;
}

} // namespace orvane
