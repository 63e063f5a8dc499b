/*
 * Decides whether the blocks of a file with several links were counted already, testing membership
 * before capacity so that a full table still recognises what it holds.
 */
#include "OrvaneStorage/Scanner/Internal/HardLinkTable.hpp"

namespace orvane {

HardLinkTable::Outcome HardLinkTable::note(std::int64_t dev, std::uint64_t inode) {
    const platform::FileKey key{dev, inode};
    if (keys_.contains(key)) {
        return Outcome::repeated;
    }
    if (keys_.size() >= capacity_) {
        return Outcome::saturated;
    }
    keys_.insert(key);
    return Outcome::first;
}

} // namespace orvane
