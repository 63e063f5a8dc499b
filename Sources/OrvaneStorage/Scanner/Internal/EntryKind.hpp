#pragma once

#include "OrvaneStorage/Model/ItemKind.hpp"
#include "OrvaneStorage/Scanner/RawEntry.hpp"

#include <cstdint>

namespace orvane {

// The kind of the row written for a listed entry that is not a directory.
inline ItemKind fileKind(std::uint32_t vtype) {
    switch (vtype) {
    case RawEntry::typeRegular:
        return ItemKind::file;
    case RawEntry::typeSymlink:
        return ItemKind::symlink;
    default:
        return ItemKind::other;
    }
}

} // namespace orvane
