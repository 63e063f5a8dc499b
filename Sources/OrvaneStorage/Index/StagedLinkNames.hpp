#pragma once

#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneStorage/Index/HardLinkName.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orvane {

// The names of files with several links that a walk hands over before its root's commit, so
// that it need not hold them all. A name recorded exactly as it is only notes its recorded
// row as met; a new or changed one waits in a table of the connection's own temporary
// database, made at the first such name: out of memory however many there are, out of the
// index file, and gone with the connection. So a walk of an unchanged tree writes nothing
// for them, not even a temporary file.
//
// Touched only by holders of the scan gate, one at a time, like the staged rows.
class StagedLinkNames {
public:
    explicit StagedLinkNames(Database& db) : db_(db) {}

    StagedLinkNames(const StagedLinkNames&) = delete;
    StagedLinkNames& operator=(const StagedLinkNames&) = delete;

    // Adds names met below the root being walked; no transaction of its own.
    void add(std::span<const HardLinkName> names);
    // Whether names were added since the last replace or clear.
    bool any() const { return added_; }
    // Makes the added names the recorded ones at or below the subtree that `condition` (with
    // `params`) selects, which holds every added name: recorded names not met leave, new and
    // changed ones are written, the rest stay unwritten. Returns the file of every name there
    // that counted before, for handOverHardLinks; forgets the added names. No transaction of
    // its own.
    std::vector<HardLinkName> replaceRecorded(std::string_view condition,
                                              const std::vector<SQLValue>& params);
    // Forgets the added names, whatever a transaction undone since left of them.
    void clear();

private:
    void forget() noexcept;

    Database& db_;
    // The recorded rows met, by row id.
    std::vector<std::int64_t> met_;
    bool added_ = false;
    // Whether the table of names to write may hold rows.
    bool written_ = false;
    // Whether `hard_links` held any name when names were first added since the last forget.
    std::optional<bool> anyRecorded_;
};

} // namespace orvane
