#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"
#include "OrvaneStorage/Archive/ArchiveExtraction.hpp"

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// The second step of extraction: moving the prepared items into place beside the archive
// under a conflict policy, or throwing them away.
namespace orvane::ZrkArchive {

enum class ConflictPolicy {
    // The archive's copy wins: a listed conflict is moved out of the way and replaced.
    replace,
    // The destination wins: a differing item there stays.
    keepExisting,
};

inline constexpr EnumText::Table<ConflictPolicy, 2> conflictPolicyTexts{{
    {ConflictPolicy::replace, "replace"},
    {ConflictPolicy::keepExisting, "keepExisting"},
}};

inline constexpr auto allConflictPolicies = EnumText::cases(conflictPolicyTexts);

constexpr std::string_view rawValue(ConflictPolicy policy) {
    return EnumText::text(conflictPolicyTexts, policy);
}

constexpr std::optional<ConflictPolicy> conflictPolicy(std::string_view text) {
    return EnumText::find(conflictPolicyTexts, text);
}

inline JSONValue toJSON(ConflictPolicy policy) {
    return JSONValue(rawValue(policy));
}

inline ConflictPolicy fromJSON(const JSONValue& value, std::type_identity<ConflictPolicy>) {
    return EnumText::decode(conflictPolicyTexts, value, "conflict policy");
}

struct FinishResult {
    // Paths relative to the destination of the items moved into place, in the order they were
    // moved; a folder that was missing there is moved whole and listed once.
    std::vector<std::string> placed;
    bool archiveDeleted = false;
    // The preparation's texts of entries not extracted, then one text per item that could not
    // be placed or replaced, and a failed archive deletion.
    std::vector<std::string> problems;

    friend bool operator==(const FinishResult&, const FinishResult&) = default;
};

// Takes the item at an absolute path out of the way so that the archive's copy can replace
// it; none when it is gone from there, else the reason it is not. `quarantineDisplacer` gives
// the one that moves items into the quarantine.
using Displace = std::function<std::optional<std::string>(const std::string& path)>;

// Places the prepared items and removes the working folder. Never throws.
// Contract: items are moved by exclusive renames, never copied, and nothing at the
// destination is overwritten: under `replace` only an item listed as a conflict, still of the
// type it had then, is handed to `displace` before the archive's copy takes its place (an
// empty `displace` replaces nothing). Folder times are restored. The archive is deleted only
// for a whole-archive extraction without problems whose every item now stands at the
// destination as archived, after the placed items and their folders are on disk (fsync).
FinishResult finish(const Prepared& prepared, ConflictPolicy policy,
                    const Displace& displace = nullptr);

// Removes the working folder with everything in it; the archive and the destination stay as
// they were. Never fails.
void discard(const Prepared& prepared);

} // namespace orvane::ZrkArchive
