/*
 * Builds the lists of parent folders whose children become candidates, each with its label. The
 * functions write their table with macOS paths and pass it through `placedHere` with the place map
 * of the home folder, which turns it into folders of this system. The system list takes two more
 * steps: the temporary folders are appended after that translation, and the whole list is then
 * filtered by the rule engine's system data areas.
 */
#include "OrvaneStorage/Evidence/CandidateFolders.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Evidence/Internal/PlacedHere.hpp"
#include "OrvaneStorage/Evidence/UserTemporaryRoot.hpp"
#include "Platform/PlaceMap.hpp"

#include <algorithm>

namespace orvane::CandidateFolders {

namespace {

// Plain concatenation, not a path join: `rest` has to begin with a slash or be empty.
std::string underHome(std::string_view home, std::string_view rest) {
    std::string path(home);
    path += rest;
    return path;
}

} // namespace

std::vector<Labelled> conventionContainers(std::string_view home) {
    // The empty last entry yields the home folder itself: for "/home/a", "/.cache" gives
    // "/home/a/.cache" and "" gives "/home/a".
    const std::pair<const char*, const char*> table[] = {
        {"/Library/Caches", "under ~/Library/Caches"},
        {"/Library/Application Support", "under ~/Library/Application Support"},
        {"/Library/Containers", "under ~/Library/Containers (sandbox container)"},
        {"/Library/Group Containers", "under ~/Library/Group Containers (shared by an app group)"},
        {"/Library/Logs", "under ~/Library/Logs"},
        {"/Library/Saved Application State", "under ~/Library/Saved Application State"},
        {"/Library/HTTPStorages", "under ~/Library/HTTPStorages"},
        {"/Library/WebKit", "under ~/Library/WebKit"},
        {"/Library/Developer", "under ~/Library/Developer"},
        {"/Library/Developer/Xcode", "under ~/Library/Developer/Xcode"},
        {"/.cache", "under ~/.cache"},
        {"", "hidden folder in the home directory"},
    };
    std::vector<Labelled> entries;
    for (const auto& [rest, label] : table) {
        entries.push_back({underHome(home, rest), label});
    }
    return placedHere(entries, platform::PlaceMap::forHome(home));
}

std::vector<UserData> userDataContainers(std::string_view home) {
    // The minimum sizes are in bytes: 20971520 is 20 MiB, 5242880 is 5 MiB and 52428800 is 50 MiB.
    const std::vector<UserData> entries = {
        {underHome(home, "/Downloads"), "in ~/Downloads", 20971520},
        {underHome(home, "/.claude/projects"), "conversation history of one project (Claude Code)",
         5242880},
        {underHome(home, "/.codex/sessions"), "conversation sessions (Codex)", 5242880},
        {underHome(home, "/Library/Application Support/MobileSync/Backup"),
         "backup of one iPhone or iPad", 52428800},
    };
    return placedHere(entries, platform::PlaceMap::forHome(home));
}

std::vector<Labelled> systemDataContainers(const RuleEngine& rules) {
    std::vector<Labelled> entries = {
        {"/Library/Caches", "under /Library/Caches (all users)"},
        {"/Library/Application Support", "under /Library/Application Support (all users)"},
        {"/Library/Logs", "under /Library/Logs (all users)"},
        {"/Library/Updates", "under /Library/Updates (downloaded system updates)"},
        {"/Library/Developer", "under /Library/Developer (all users)"},
        {"/Library/Developer/CoreSimulator", "simulator runtimes and images (all users)"},
        {"/private/var/log", "system log folder"},
        {"/Users/Shared", "under /Users/Shared"},
    };
    entries = placedHere(entries, platform::PlaceMap::forHome(rules.home()));
    // Added only after `placedHere`, because this root is already a path of the running system and
    // needs no translation. Without a root, the list simply has no temporary folders.
    if (const auto temporary = userTemporaryRoot(rules)) {
        // Under this prefix the root is the parent of two separate folders, "C" for caches and "T"
        // for temporary files, so each gets its own entry and label.
        if (temporary->starts_with("/private/var/folders/")) {
            entries.push_back(
                {*temporary + "/C", "per-user system cache folder (counted as System Data)"});
            entries.push_back(
                {*temporary + "/T", "per-user temporary folder (counted as System Data)"});
        } else {
            // Here the temporary root holds the temporary files themselves; there is no
            // separate cache folder beside it.
            entries.push_back({*temporary, "per-user temporary folder (counted as System Data)"});
        }
    }
    // Filtering comes last so that the temporary folders have to pass it too. An entry stays when
    // it equals an area or lies inside one; an entry that merely contains an area is dropped, and
    // with no areas the result is empty.
    std::vector<Labelled> kept;
    for (Labelled& entry : entries) {
        const auto& areas = rules.systemDataAreas();
        if (std::any_of(areas.begin(), areas.end(), [&](const std::string& area) {
                return PathUtil::isSameOrInside(entry.path, area);
            })) {
            // The move is fine here because the test has finished reading the path and `entries`
            // is not used again.
            kept.push_back(std::move(entry));
        }
    }
    return kept;
}

} // namespace orvane::CandidateFolders
