#pragma once

#include "Platform/FileDescriptor.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The working items of archive runs: the hidden partial archive beside the item being archived
// and the hidden folder an extraction unpacks into beside the archive. Each is locked by the
// run that made it for as long as the run may use it; the lock ends with the process, so one
// that nobody holds belongs to a run that ended without cleaning up (killed, power lost).
namespace orvane::ZrkArchive {

// The name of a working item: ".<item>.zrk-partial-XXXXXXXX" or ".kestrin-extract-XXXXXXXX",
// where XXXXXXXX are eight hexadecimal digits.
bool isWorkName(std::string_view name);

// Whether `name` is that of an item an archive run moved aside: ".<item>.zrk-aside-XXXXXXXX".
bool isAsideName(std::string_view name);

// `name` without the eight hexadecimal digits that end the name of every item an archive run
// makes beside another, or nothing when it does not end so.
std::optional<std::string_view> withoutRunSuffix(std::string_view name);

// The exclusive lock of one working item, held as long as the object lives.
class WorkLock {
public:
    // Locks the item `name` inside the open folder `folderFD` that this run has just made,
    // waiting while a sweep holds it, and checks that the name still is that item (a sweep may
    // have taken it for abandoned in the moment before). Throws std::system_error when it is
    // not, or cannot be locked.
    WorkLock(int folderFD, const std::string& name);

private:
    platform::FileDescriptor fd_;
};

// An item that a run which ended without finishing had moved aside, put back under another
// name since its own was taken (the user made it anew meanwhile).
struct KeptAside {
    // Absolute paths: the hidden name it lay under, the name it was archived from, and the
    // name it is back under now.
    std::string hidden;
    std::string original;
    std::string keptAs;

    // The sentence that tells the user where it is and what to do.
    std::string sentence() const;
};

// An item that a run which ended without finishing had moved aside, nobody holds, and that
// could not be put back: it stays under its hidden name.
struct HiddenAside {
    // Absolute paths: where it lies, and the name it was archived from.
    std::string hidden;
    std::string original;
    // Why it could not be put back, as a clause.
    std::string why;

    // The sentence that names it and tells the user how to get it back.
    std::string sentence() const;
};

// What a sweep of abandoned work did.
struct AbandonedWork {
    // Working items removed.
    std::size_t removed = 0;
    // Items a run had moved aside, back under their own names (absolute paths).
    std::vector<std::string> restored;
    std::vector<KeptAside> kept;
    std::vector<HiddenAside> hidden;

    // Whether it changed anything in the folders it looked at.
    bool changedAnything() const { return removed > 0 || !restored.empty() || !kept.empty(); }

    // What the user is told: a sentence for each item put back, restored first, then one for
    // each item that stays hidden.
    std::vector<std::string> sentences() const;

    AbandonedWork& operator+=(const AbandonedWork& other);
};

// The sentence that tells the user an item moved aside by an interrupted archive is back
// under its name, at `path`.
std::string restoredSentence(const std::string& path);

// The name an item moved aside comes back under when its own is taken: "<name> (kept from an
// interrupted archive)", then with " 2", " 3" and so on before the parenthesis closes.
std::string keptName(const std::string& name, int number);

// Removes, in `folder`, the working items of this user that nobody holds locked; one still
// locked belongs to a running run and stays. An item an archive run had moved aside is put
// back under its name instead (not counted as removed), or, where that name is taken, under
// the first free kept name, and then answered; it is left alone while it or its run's
// partial archive is locked (the run is going), and answered as hidden when it cannot be
// put back. Never throws.
AbandonedWork removeAbandonedWork(const std::string& folder) noexcept;

// Whether `folder` holds any working item or item moved aside, abandoned or not, or may hold
// one since it exists but cannot be listed (its volume stopped answering). Never throws.
bool holdsWork(const std::string& folder) noexcept;

} // namespace orvane::ZrkArchive
