#include "OrvaneStorage/Duplicates/Internal/GroupComparison.hpp"

#include "OrvaneStorage/Duplicates/Internal/ContentDigest.hpp"
#include "OrvaneStorage/Duplicates/Internal/QuickHash.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <openssl/evp.h>
#include <span>
#include <unistd.h>

namespace orvane::duplicates_detail {

namespace {

// The first pieces are small, so that near copies part early; later ones grow to this.
constexpr std::size_t firstPiece = 64 * 1024;
constexpr std::size_t largestPiece = 1024 * 1024;
// What the pieces of one round may hold together, at most, when every file differs.
constexpr std::size_t roundBytes = 16 * 1024 * 1024;
constexpr std::size_t smallestPiece = 4096;

// Up to `count` bytes at `offset`, fewer only at the end of the file; -1 when a read fails.
ssize_t readFully(int fd, std::uint8_t* into, std::size_t count, std::uint64_t offset) {
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got =
            ::pread(fd, into + filled, count - filled, static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(filled);
}

} // namespace

// A running SHA-256 that can be copied when its set splits.
struct GroupComparison::Digest {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free};

    bool begin() { return context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1; }
    bool copyFrom(const Digest& other) {
        return context && EVP_MD_CTX_copy_ex(context.get(), other.context.get()) == 1;
    }
    bool add(std::span<const std::uint8_t> bytes) {
        return EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) == 1;
    }
    std::optional<std::string> finish() { return finishedDigest(context.get()); }
};

// Files alike so far, and the digest of what they hold so far.
struct GroupComparison::Set {
    std::vector<std::size_t> members;
    Digest digest;
};

// The piece that some members of a set read alike in one round.
struct GroupComparison::Piece {
    std::uint64_t fingerprint = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> members;
};

GroupComparison::GroupComparison() = default;
GroupComparison::~GroupComparison() = default;

std::vector<std::uint8_t> GroupComparison::buffer() {
    if (spare_.empty()) {
        return {};
    }
    auto taken = std::move(spare_.back());
    spare_.pop_back();
    return taken;
}

void GroupComparison::giveBack(std::vector<std::uint8_t> buffer) {
    spare_.push_back(std::move(buffer));
}

std::vector<std::optional<std::string>>
GroupComparison::compare(const std::vector<platform::FileDescriptor>& files) {
    std::vector<std::optional<std::string>> digests(files.size());
    std::vector<Set> sets(1);
    if (!sets.front().digest.begin()) {
        return digests;
    }
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (files[index]) {
            sets.front().members.push_back(index);
        }
    }
    std::uint64_t offset = 0;
    std::size_t grown = firstPiece;
    while (!sets.empty()) {
        std::size_t live = 0;
        for (const Set& set : sets) {
            live += set.members.size();
        }
        const std::size_t piece =
            std::clamp(std::min(grown, roundBytes / std::max<std::size_t>(live, 1)), smallestPiece,
                       largestPiece);
        std::vector<Set> next;
        for (Set& set : sets) {
            if (set.members.size() < 2) {
                continue;
            }
            std::vector<Piece> pieces;
            std::vector<std::uint8_t> scratch = buffer();
            for (const std::size_t member : set.members) {
                scratch.resize(piece);
                const ssize_t got = readFully(files[member].get(), scratch.data(), piece, offset);
                if (got < 0) {
                    continue; // unreadable: alike to nothing
                }
                scratch.resize(static_cast<std::size_t>(got));
                const std::uint64_t fingerprint = quickHash(scratch, scratch.size());
                const auto same = std::find_if(pieces.begin(), pieces.end(), [&](const Piece& p) {
                    return p.fingerprint == fingerprint && p.bytes == scratch;
                });
                if (same != pieces.end()) {
                    same->members.push_back(member);
                    continue;
                }
                pieces.push_back({fingerprint, std::move(scratch), {member}});
                scratch = buffer();
            }
            giveBack(std::move(scratch));
            for (Piece& alike : pieces) {
                if (alike.members.size() >= 2) {
                    if (alike.bytes.empty()) {
                        // All at their end together: the same content.
                        const auto digest = set.digest.finish();
                        for (const std::size_t member : alike.members) {
                            digests[member] = digest;
                        }
                    } else {
                        Set& split = next.emplace_back();
                        if (split.digest.copyFrom(set.digest) && split.digest.add(alike.bytes)) {
                            split.members = std::move(alike.members);
                        }
                    }
                }
                giveBack(std::move(alike.bytes));
            }
        }
        sets = std::move(next);
        offset += piece;
        grown = std::min(grown * 2, largestPiece);
    }
    spare_.clear();
    return digests;
}

} // namespace orvane::duplicates_detail
