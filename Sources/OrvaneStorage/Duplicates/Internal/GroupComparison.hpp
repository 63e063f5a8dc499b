#pragma once

#include "Platform/FileDescriptor.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::duplicates_detail {

// Tells which of some files that may be identical are, by reading them side by side, piece
// by piece from the start, and splitting them into smaller sets as soon as their bytes
// differ: a file alike to none is dropped at its first differing piece, so near copies that
// share their ends cost a piece each rather than a whole read. Pieces begin small and grow,
// and shrink with the number of files so that the pieces held stay within a bound. Bytes
// are compared, never only hashed; each set that stays alike to the end gets the SHA-256 of
// one copy. One per thread.
class GroupComparison {
public:
    GroupComparison();
    ~GroupComparison();
    GroupComparison(const GroupComparison&) = delete;
    GroupComparison& operator=(const GroupComparison&) = delete;

    // For each file, in order: the SHA-256 (64 lower-case hex digits) of its content when
    // another of the files has the same content, else nothing (also for a file that is not
    // open or cannot be read).
    std::vector<std::optional<std::string>>
    compare(const std::vector<platform::FileDescriptor>& files);

private:
    struct Digest;
    struct Set;
    struct Piece;

    std::vector<std::uint8_t> buffer();
    void giveBack(std::vector<std::uint8_t> buffer);

    std::vector<std::vector<std::uint8_t>> spare_;
};

} // namespace orvane::duplicates_detail
