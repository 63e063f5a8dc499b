#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/SystemData/SystemDataArea.hpp"
#include "OrvaneStorage/SystemData/SystemDataItem.hpp"
#include "OrvaneStorage/SystemData/SystemDataRefusal.hpp"
#include "Platform/InstalledPackageFiles.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The system-wide folders outside the home folder that count as System Data: their names,
// what lies in them, and whether one item may be removed by the system helper. Stateless;
// nothing throws. The operations on areas and items take a `root` put in front of every
// path before the disk is touched (empty in production, a scratch folder in tests); paths
// that go in and come out never carry it.
//
// Here the areas are the other platform's folders through the place map (the log folder is
// /var/log, the system caches /var/cache, downloaded packages /var/cache/apt/archives, …);
// the swap-file folder becomes one area per swap file that root + "/proc/swaps" lists, and
// the per-user temporary folders are /tmp and /var/tmp, which are areas already.
namespace orvane::SystemData {

// The package manager's downloaded package files: listed as one item, which the package
// manager's own command empties while it keeps its lock and partial downloads in order.
inline constexpr std::string_view packageDownloads = "/var/cache/apt/archives";
inline constexpr std::string_view packageDownloadsTitle = "Downloaded package files";
inline constexpr std::string_view packageDownloadsCommand = "sudo apt-get clean";

// What measure found.
struct Measured {
    std::int64_t bytes = 0;
    std::int64_t files = 0;

    friend bool operator==(const Measured&, const Measured&) = default;
};

// The areas in their fixed order, each place listed once.
std::vector<Area> areas(std::string_view root);

// Every item of every area of at least `minBytes`, in area order and within an area in
// name order. `entryBudget` counts directory entries read over the whole scan; once spent,
// no further folder is opened.
std::vector<Item> scan(std::string_view root, std::int64_t minBytes, Date now,
                       std::int64_t entryBudget);

// The allocated size and file count of a full path (root already applied) and everything
// below it on its device, without following links. Each entry read takes one from
// `budget`; a folder met with the budget spent is not read. Folders named in `listedApart`
// (full paths) are items of their own and left out, so that nothing is counted twice.
Measured measure(std::string_view path, std::int64_t& budget,
                 const std::vector<std::string>& listedApart = {});

// measure's bytes with a budget of 2,000,000 entries.
std::int64_t sizeOnDisk(std::string_view path);

// The area that allows removing the item at `path` (without the root), or why not. Here an
// item that an installed package lists, or that holds something a package lists, is refused
// too; the form without `packages` reads the package lists below the root for this one call.
std::variant<Area, Refusal> validateRemoval(std::string_view path, std::string_view root);
std::variant<Area, Refusal> validateRemoval(std::string_view path, std::string_view root,
                                            const platform::InstalledPackageFiles& packages);

// validateRemoval's refusal alone; nothing when the removal is allowed.
std::optional<Refusal> removalRefusal(std::string_view path, std::string_view root);

// validateRemoval for many paths under one root: the package lists (seconds to read on a
// full system) are read once, and only when a path gets as far as needing them.
class RemovalChecker {
public:
    explicit RemovalChecker(std::string root) : root_(std::move(root)) {}
    std::variant<Area, Refusal> validate(std::string_view path);
    std::optional<Refusal> refusal(std::string_view path);

private:
    std::string root_;
    std::optional<platform::InstalledPackageFiles> packages_;
};

// The sentence for an item the user cannot remove.
std::string notRemovableReason(const std::optional<Refusal>& refusal);
// The same for a refused item, naming whose it is where the refusal says so (the package
// manager's state, an installed package's folder); it opens like every sentence of an item
// that is never removable.
std::string refusedReason(const Refusal& refusal);

} // namespace orvane::SystemData
