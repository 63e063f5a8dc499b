#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/SystemData/SystemDataItem.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Why an entry of a shared temporary folder (/tmp, /var/tmp, the user's own temporary root)
// is not offered to the user looking: everyone's temporary files lie there side by side, and
// only the user's own, settled ones are theirs to clean. Stateless.
namespace orvane::SystemData {

enum class TemporaryHold {
    // Another user's (or root's) entry: not shown to this user at all.
    anotherUsers,
    // Changed in the last hour, somewhere inside it: still being written.
    changedRecently,
    // A file inside it is open in a running program.
    open,
};

// Whether `path` (without the root) lies inside a shared temporary folder or `userTemp`.
bool isInTemporaryFolder(std::string_view path, const std::optional<std::string>& userTemp);

// Whether root + `path`, inside a shared temporary folder, is another user's (or root's) for
// `viewer`: it, or the entry of the temporary folder that holds it, is not the viewer's. What
// cannot be examined counts as another's.
bool isAnotherUsers(std::string_view path, std::string_view root, std::uint32_t viewer);

// Why the entry at root + `path` is held back from `viewer`, or nothing when it may be
// offered. `open` holds the paths open in running programs (`OpenFiles::paths`). The walk
// for recent changes stops after a bounded number of entries and then counts as recent.
std::optional<TemporaryHold> temporaryHold(std::string_view path, std::string_view root,
                                           std::uint32_t viewer, Date now,
                                           const std::set<std::string>& open);

// The sentence that says why an entry is held back.
std::string sentence(TemporaryHold hold);

// A listed item as one user sees it, with why it is held back from them when it is.
struct ViewedItem {
    Item item;
    std::optional<TemporaryHold> hold;
};

// A listing (paths without `root`) as `viewer` may see it: the temporary folders' entries of
// another user are left out, and the viewer's own that are held back stay, not removable, with
// their hold. Everything else passes unchanged. The open files are read once, and only when a
// temporary entry is met.
std::vector<ViewedItem> asSeenBy(std::vector<Item> items, std::string_view root,
                                 std::uint32_t viewer, Date now,
                                 const std::optional<std::string>& userTemp);

} // namespace orvane::SystemData
