#pragma once

#include "OrvaneStorage/Scanner/PrivateSizeMode.hpp"
#include "OrvaneStorage/Scanner/RawEntry.hpp"
#include "OrvaneStorage/Scanner/ScanBackend.hpp"
#include "Platform/DirectoryBatch.hpp"
#include "Platform/ExtentReader.hpp"
#include "Platform/FileAttributes.hpp"
#include "Platform/SystemCalls.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace orvane {

// Turns an open directory into one RawEntry per name. The bulk method lists many names
// per call into one reused buffer and examines each name relative to the directory
// without following links; where the file system refuses the file flags it reads
// without them for the rest of the reader's life, and where it refuses the listing it
// falls back to a directory stream with one stat per name.
// One reader serves one thread at a time; a walk creates one and reuses it.
class DirectoryReader {
public:
    static constexpr std::size_t bufferSize = 262144;

    DirectoryReader(
        ScanBackend backend, PrivateSizeMode privateMode,
        std::shared_ptr<const platform::SystemCalls> calls = platform::SystemCalls::shared());
    DirectoryReader(ScanBackend backend, PrivateSizeMode privateMode, platform::SystemCalls calls);

    ScanBackend backend() const { return backend_; }
    PrivateSizeMode privateMode() const { return privateMode_; }
    // False for good once the file system has refused the file flags.
    bool extendedSupported() const { return extendedSupported_; }

    // A directory of more names than this is handed over in parts, so that one of a
    // million names is never held whole; smaller ones are read as one.
    static constexpr std::size_t partSize = 65536;
    // Takes the part of a listing that `entries` holds, which the reader then empties;
    // returning false ends the read with ECANCELED.
    using PartTaker = std::function<bool()>;
    // Counts the names examined that its owner keeps no entry for, as they are examined: most
    // names of a walk only add to their folder's totals, and the reader then makes no entry
    // for them, their names' room reused for the next.
    class Tally {
    public:
        virtual ~Tally() = default;
        // Counts `entry` when its owner needs no entry for it, and says whether it did.
        virtual bool countedAway(const RawEntry& entry) = 0;
        // Forgets everything counted: the reader lists the directory again from its start.
        virtual void restart() = 0;
    };
    // Parts of fewer names, for a reader whose taker files each part as it comes and so
    // never holds a wide folder's listing whole; `partSize` unless set.
    void setPartSize(std::size_t names) { partSize_ = names; }

    // Examines `records`, names the bulk method listed in the directory open as `fd`, as a
    // read does, appending an entry for each to `entries` in their order; `extended` says
    // whether to ask for the file flags. Returns 0, or the error with which the file system
    // refused the flags, after which the rest is not examined. Any reader may examine for
    // another: what it remembers (which volumes share blocks) holds for every reader.
    // With `tally`, the names it counts away get no entry.
    int examine(int fd, std::span<const platform::DirectoryRecord> records, bool extended,
                std::vector<RawEntry>& entries, Tally* tally = nullptr);
    // Examines a batch of names in place of the reader that listed them, as `examine` does,
    // on other threads too; handed only batches of at least `sharedFrom` names.
    using Share = std::function<int(DirectoryReader& reader, int fd,
                                    std::span<const platform::DirectoryRecord> records,
                                    bool extended, std::vector<RawEntry>& entries)>;
    static constexpr std::size_t sharedFrom = 1024;
    // Lets `share` examine the large batches from now on; an empty one takes that back.
    void setShare(Share share) { share_ = std::move(share); }

    // Replaces `entries` with the directory's entries in the order the method delivers
    // them. Returns 0 or a system error number; after an error the list may hold what
    // was read before it, and the directory counts as unreadable. Errors of single names
    // are carried in their entries. The caller keeps the descriptor; the bulk method
    // reads from its current position. With `takePart`, each time `entries` holds
    // `partSize` names or more they go to it first, and what is left comes back: a part
    // taken is never read again, so after one the file system's refusal of the file flags,
    // which otherwise has the directory read again without them, ends the read instead.
    // With `tally`, the names it counts away get no entry, but count towards a part as if
    // they had one; it restarts whenever the directory is read again from its start.
    int read(int fd, std::vector<RawEntry>& entries, const PartTaker& takePart = {},
             Tally* tally = nullptr);
    // Whether the last read or `readOn` was ended by its taker between two fills of the bulk
    // method, every name listed before that taken: the listing can then be read on from the
    // descriptor's position, by any reader.
    bool stoppedBetweenFills() const { return stoppedBetweenFills_; }
    // Reads on a listing that a read of this or another reader stopped between fills, from the
    // descriptor's position, as that read would have gone on. What was taken before counts as a
    // part taken, so the file system's refusal of the file flags ends it.
    int readOn(int fd, std::vector<RawEntry>& entries, const PartTaker& takePart,
               Tally* tally = nullptr);

private:
    // Both hand full parts to `takePart`, counting them in `parts`.
    int readInBulk(int fd, std::vector<RawEntry>& entries, const PartTaker& takePart,
                   std::size_t& parts, Tally* tally);
    int readWithStream(int fd, std::vector<RawEntry>& entries, const PartTaker& takePart,
                       std::size_t& parts, Tally* tally) const;
    bool rewind(int fd) const;
    // The private size of a regular file on a volume that may share blocks, from its
    // extent map; left absent when the map cannot be read or is too long to read whole.
    void applyExtentMap(int fd, const platform::FileAttributes& attributes, RawEntry& entry);

    ScanBackend backend_;
    PrivateSizeMode privateMode_;
    std::shared_ptr<const platform::SystemCalls> table_;
    const platform::SystemCalls& calls_;
    platform::DirectoryBatch batch_;
    platform::ExtentReader extents_;
    bool extendedSupported_ = true;
    bool stoppedBetweenFills_ = false;
    std::size_t partSize_ = partSize;
    Share share_;
    // The records of the last fill, reused.
    std::vector<platform::DirectoryRecord> records_;
    // Whether each device met so far can share blocks between files.
    std::unordered_map<std::int64_t, bool> sharingByDevice_;
};

} // namespace orvane
