#include "OrvaneStorage/Scanner/Internal/PackedNames.hpp"

#include <algorithm>
#include <cstring>

namespace orvane {

std::string_view PackedNames::add(std::string_view name) {
    if (name.empty()) {
        return {};
    }
    if (name.size() > capacity_ - used_) {
        // A name longer than a block gets one of its own size.
        capacity_ = std::max(blockSize, name.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(capacity_));
        used_ = 0;
    }
    char* place = blocks_.back().get() + used_;
    std::memcpy(place, name.data(), name.size());
    used_ += name.size();
    return {place, name.size()};
}

void PackedNames::clear() {
    blocks_.clear();
    used_ = 0;
    capacity_ = 0;
}

} // namespace orvane
