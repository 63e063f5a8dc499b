#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace orvane {

// A folder's place in a walk: the root's number, then the position of each folder among
// its parent's subfolders, compared as those numbers would be in sequence. Each number is
// written in a code that keeps its order and ends where it ends (one byte below 128, two
// below 16,384, five above), so that plain byte comparison gives the walk's order and a
// place a dozen folders deep fits in the string without a separate allocation: the
// read-ahead's maps compare and copy these under their lock.
class WalkOrder {
public:
    void push_back(std::uint32_t position) {
        if (position < 0x80U) {
            key_.push_back(static_cast<char>(position));
        } else if (position < 0x4000U) {
            key_.push_back(static_cast<char>(0x80U | (position >> 8U)));
            key_.push_back(static_cast<char>(position & 0xFFU));
        } else {
            key_.push_back(static_cast<char>(0xC0U));
            for (int shift = 24; shift >= 0; shift -= 8) {
                key_.push_back(
                    static_cast<char>((position >> static_cast<unsigned>(shift)) & 0xFFU));
            }
        }
    }

    // Strings compare their bytes as unsigned, as the code needs.
    auto operator<=>(const WalkOrder& other) const = default;

private:
    std::string key_;
};

} // namespace orvane
