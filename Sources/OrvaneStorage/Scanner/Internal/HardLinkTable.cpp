#include "OrvaneStorage/Scanner/Internal/HardLinkTable.hpp"

#include <functional>

namespace orvane {

std::size_t HardLinkTable::KeyHash::operator()(const Key& key) const noexcept {
    // Device first, then inode, mixed as boost::hash_combine does.
    std::size_t seed = std::hash<std::int64_t>{}(key.dev);
    seed ^=
        std::hash<std::uint64_t>{}(key.inode) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

HardLinkTable::Outcome HardLinkTable::note(std::int64_t dev, std::uint64_t inode) {
    const Key key{dev, inode};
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
