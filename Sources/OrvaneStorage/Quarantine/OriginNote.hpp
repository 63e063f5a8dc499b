#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Where a quarantined entry came from, kept beside it in its batch folder, so that the item
// can be put back even when the journal is lost (a database emptied by a crash or a full
// disk). Written and synced before the move; removed once the entry has left the quarantine.
//
// The note of the entry "12-Report.pdf" is ".kestrin-origin-12-Report.pdf": stored names
// begin with a digit, so no entry and no note can share a name. Its content is the original
// path, NUL, the allocated bytes in decimal, NUL, the title: paths keep every byte they had.
struct OriginNote {
    std::string originalPath;
    std::int64_t allocatedSize = 0;
    std::string title;

    static constexpr std::string_view prefix = ".kestrin-origin-";

    static std::string nameFor(std::string_view storedName);
    // Whether an entry of a batch folder is a note rather than a quarantined item.
    static bool isNote(std::string_view entryName);

    // Writes the note of `storedName` into the open batch folder: a temporary name, synced,
    // then renamed into place and the folder synced. False (errno set) when any step fails;
    // nothing is left behind then.
    bool write(int batchFD, std::string_view storedName) const;
    // The note of `storedName`, when there is a readable, well-formed one.
    static std::optional<OriginNote> read(int batchFD, std::string_view storedName);
    // Removes the note of `storedName`; a missing one is fine.
    static void remove(int batchFD, std::string_view storedName) noexcept;
    // Removes every note of the open batch folder whose entry is certainly gone (a purge or
    // restore ended between the entry's removal and its note's) and every half-written one;
    // a note whose entry cannot be examined stays. Only while no other work writes notes.
    static void removeOrphans(int batchFD) noexcept;

    friend bool operator==(const OriginNote&, const OriginNote&) = default;
};

} // namespace orvane
