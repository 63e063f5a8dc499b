#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>

namespace orvane {

// Conditions the walk found on an item, as a set of bits in one signed 64-bit integer.
// Any integer is a valid value: bits without a name pass through storage unchanged.
struct ItemFlags {
    std::int64_t rawValue = 0;

    constexpr ItemFlags() = default;
    constexpr explicit ItemFlags(std::int64_t raw) : rawValue(raw) {}
    constexpr ItemFlags(std::initializer_list<ItemFlags> members) {
        for (const ItemFlags member : members) {
            rawValue |= member.rawValue;
        }
    }

    static const ItemFlags hardLinked;     // a file with two or more hard links
    static const ItemFlags sparse;         // fewer bytes allocated than its length
    static const ItemFlags mayShareBlocks; // may share blocks with clones
    static const ItemFlags dataless;       // a cloud placeholder, content not on this disk
    static const ItemFlags denied;         // a directory whose entries could not be read
    static const ItemFlags mountPoint;     // another volume is mounted here; not entered
    static const ItemFlags compressed;     // stored with transparent compression
    static const ItemFlags incomplete; // part of the subtree unreadable: totals are lower bounds
    static const ItemFlags purgeable;  // the file system may purge it
    static const ItemFlags skipped;    // excluded or beyond the depth limit; not entered

    constexpr ItemFlags unionWith(ItemFlags other) const {
        return ItemFlags(rawValue | other.rawValue);
    }
    constexpr ItemFlags intersection(ItemFlags other) const {
        return ItemFlags(rawValue & other.rawValue);
    }
    constexpr ItemFlags symmetricDifference(ItemFlags other) const {
        return ItemFlags(rawValue ^ other.rawValue);
    }
    constexpr ItemFlags subtracting(ItemFlags other) const {
        return ItemFlags(rawValue & ~other.rawValue);
    }
    constexpr void formUnion(ItemFlags other) { rawValue |= other.rawValue; }
    constexpr void formIntersection(ItemFlags other) { rawValue &= other.rawValue; }
    constexpr void formSymmetricDifference(ItemFlags other) { rawValue ^= other.rawValue; }
    constexpr void subtract(ItemFlags other) { rawValue &= ~other.rawValue; }

    // Adds the member's bits; true unless all of them were already present.
    constexpr bool insert(ItemFlags member) {
        const bool isNew = !contains(member);
        formUnion(member);
        return isNew;
    }
    // Removes the member's bits and gives back those that were present, or nothing.
    constexpr std::optional<ItemFlags> remove(ItemFlags member) {
        const ItemFlags present = intersection(member);
        subtract(member);
        return present.isEmpty() ? std::nullopt : std::optional<ItemFlags>(present);
    }
    // Adds the member's bits and gives back those that were already present, or nothing.
    constexpr std::optional<ItemFlags> update(ItemFlags member) {
        const ItemFlags present = intersection(member);
        formUnion(member);
        return present.isEmpty() ? std::nullopt : std::optional<ItemFlags>(present);
    }

    constexpr bool contains(ItemFlags member) const {
        return (rawValue & member.rawValue) == member.rawValue;
    }
    constexpr bool isSubset(ItemFlags other) const { return other.contains(*this); }
    constexpr bool isSuperset(ItemFlags other) const { return contains(other); }
    constexpr bool isDisjoint(ItemFlags other) const { return (rawValue & other.rawValue) == 0; }
    constexpr bool isEmpty() const { return rawValue == 0; }

    friend constexpr bool operator==(ItemFlags, ItemFlags) = default;
};

inline constexpr ItemFlags ItemFlags::hardLinked{1};
inline constexpr ItemFlags ItemFlags::sparse{2};
inline constexpr ItemFlags ItemFlags::mayShareBlocks{4};
inline constexpr ItemFlags ItemFlags::dataless{8};
inline constexpr ItemFlags ItemFlags::denied{16};
inline constexpr ItemFlags ItemFlags::mountPoint{32};
inline constexpr ItemFlags ItemFlags::compressed{64};
inline constexpr ItemFlags ItemFlags::incomplete{128};
inline constexpr ItemFlags ItemFlags::purgeable{256};
inline constexpr ItemFlags ItemFlags::skipped{512};

} // namespace orvane

template <> struct std::hash<orvane::ItemFlags> {
    std::size_t operator()(orvane::ItemFlags flags) const noexcept {
        return std::hash<std::int64_t>{}(flags.rawValue);
    }
};
