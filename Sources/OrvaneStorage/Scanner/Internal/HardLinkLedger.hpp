#pragma once

#include "OrvaneStorage/Index/HardLinkName.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Scanner/Internal/FolderAccounting.hpp"
#include "OrvaneStorage/Scanner/Internal/HardLinkTable.hpp"
#include "OrvaneStorage/Scanner/Internal/LinkSightings.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Where a walk or a folder rescan counts the blocks of files with several links: at the
// first name it meets, unless a recorded name that it does not replace counts them already;
// it keeps every name met for the index to record.
//
// A walk replaces the recorded names below its root; a folder rescan replaces its folder's
// own names, which it forgets in the index before counting, so it names no subtree.
class HardLinkLedger : public HardLinkCounting {
public:
    explicit HardLinkLedger(const StorageIndex& index) : index_(index) {}

    // Starts over for names below `replaced` (none: only each name itself is replaced).
    void start(std::optional<std::string> replaced);

    bool countsHere(const RawEntry& entry, const std::string& path) override;

    // From now on every name met is noted in `sightings` (null: none), which must outlive the
    // ledger's use; for rescans, whose names of a file may not be all the index counts.
    void noteSightingsIn(LinkSightings* sightings) { sightings_ = sightings; }

    // Keeps `names`, recorded below a folder the walk leaves as it was, as they are recorded.
    void keepRecorded(std::vector<HardLinkName> names);

    // Whether the table of files met reached its limit, so that later names counted in full
    // and were not kept.
    bool saturated() const { return saturated_; }
    // How many names met are held, not yet taken.
    std::size_t namesHeld() const { return names_.size(); }
    // The names met since the start (or since they were last taken), leaving none.
    std::vector<HardLinkName> takeNames();

private:
    const StorageIndex& index_;
    HardLinkTable seen_;
    std::optional<std::string> replaced_;
    std::vector<HardLinkName> names_;
    bool saturated_ = false;
    bool mayBeCountedOutside_ = true;
    LinkSightings* sightings_ = nullptr;
};

} // namespace orvane
