#include "OrvaneStorage/Scanner/Internal/HardLinkLedger.hpp"

#include <iterator>
#include <utility>

namespace orvane {

void HardLinkLedger::start(std::optional<std::string> replaced) {
    replaced_ = std::move(replaced);
    names_.clear();
    // One look spares a query per file where nothing outside counts any file: always on a
    // fresh index, and for a walk of every root the index holds.
    mayBeCountedOutside_ = !replaced_ || index_.anyHardLinkCountedOutside(*replaced_);
}

// Contract: true at the first name of a file met since the walk or rescan began, unless a
// recorded name outside what this one replaces counts the file; every name met is kept
// while the table has room, and a name met once it is full counts in full.
bool HardLinkLedger::countsHere(const RawEntry& entry, const std::string& path) {
    bool counts = false;
    bool known = false;
    switch (seen_.note(entry.dev, entry.inode)) {
    case HardLinkTable::Outcome::repeated:
        break;
    case HardLinkTable::Outcome::saturated:
        saturated_ = true;
        return true;
    case HardLinkTable::Outcome::first:
        counts = !mayBeCountedOutside_ ||
                 !index_.hardLinkCountedOutside(entry.dev, entry.inode, replaced_.value_or(path));
        known =
            !counts || (sightings_ != nullptr && index_.hardLinkRecorded(entry.dev, entry.inode));
        break;
    }
    if (sightings_ != nullptr) {
        sightings_->noteName(LinkSightings::File{entry.dev, entry.inode}, entry.nlink, known);
    }
    names_.push_back(HardLinkName{path, entry.dev, entry.inode, counts, entry.allocated,
                                  entry.privateSize, entry.logical});
    return counts;
}

void HardLinkLedger::keepRecorded(std::vector<HardLinkName> names) {
    names_.insert(names_.end(), std::make_move_iterator(names.begin()),
                  std::make_move_iterator(names.end()));
}

std::vector<HardLinkName> HardLinkLedger::takeNames() {
    return std::exchange(names_, {});
}

} // namespace orvane
