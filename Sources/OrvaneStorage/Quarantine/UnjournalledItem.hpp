#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// An entry of a batch folder in the quarantine that no journal row names: what a lost or
// emptied database leaves behind. Each entry is looked at on its own, since putting one
// item of a batch back journals that item alone. It can still be
// put back: to its recorded place when its origin note says where that was, otherwise to a
// folder the user picks.
struct UnjournalledItem {
    std::string batchID;
    std::string storedName;
    // Where it came from, from its origin note; absent for a batch made before notes were
    // kept, or a note that cannot be read.
    std::optional<std::string> originalPath;
    std::int64_t allocatedSize = 0;
    bool isDirectory = false;
    // The time its batch was made, read from the batch id; absent for another folder name.
    std::optional<Date> quarantinedAt;
    // The title its note records; empty without one.
    std::string title;

    static constexpr const char* notInJournal =
        "found in the quarantine folder, not in its journal";

    // How a user names it: the batch id, "/", the stored name.
    std::string key() const { return batchID + "/" + storedName; }
    // The name it is put back under: the original's last component, or else the stored name
    // without the row number in front.
    std::string restoreName() const;

    // The entries of the batch folders in `quarantineFolder` whose key is not among
    // `journalledEntries`, batches newest first and entries by name. Nothing is followed
    // through a link and nothing is changed; a folder that cannot be read adds nothing.
    static std::vector<UnjournalledItem> list(const std::filesystem::path& quarantineFolder,
                                              const std::set<std::string>& journalledEntries);

    // The item of `listed` with `key`, unless `taken` already holds the key, which it then
    // does: a key asked for twice is acted on once.
    static const UnjournalledItem* take(const std::vector<UnjournalledItem>& listed,
                                        const std::string& key, std::set<std::string>& taken);

    friend bool operator==(const UnjournalledItem&, const UnjournalledItem&) = default;
};

} // namespace orvane
