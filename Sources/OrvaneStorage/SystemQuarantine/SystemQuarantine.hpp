#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/SystemData/SystemDataRefusal.hpp"
#include "OrvaneStorage/SystemQuarantine/QuarantinedEntry.hpp"
#include "OrvaneStorage/SystemQuarantine/RestoreFailure.hpp"
#include "Platform/InstalledPackageFiles.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The system quarantine: System Data items moved aside by the system helper, one folder per
// quarantine action (its stamp) holding each item at its original path, and a manifest that
// lists them. Every operation takes the `root` put before every path (empty on a real
// system) and the quarantine root separately. Nothing throws.
//
// Invariant: the manifest is replaced whole and atomically under an exclusive lock of the
// quarantine folder; a manifest that does not decode is set aside, never overwritten.
namespace orvane::SystemData {

// The standard quarantine root in its place here (/var/lib/kestrin/SystemQuarantine).
const std::string& quarantineRoot();

// Whether `stamp` is 8 digits, "-" and 6 digits, as a whole.
bool isValidStamp(std::string_view stamp);

// The entries in the order they were added; empty when the manifest is missing or damaged.
std::vector<QuarantinedEntry> manifest(std::string_view root, std::string_view quarantineRoot);

// Moves the item at `path` into the stamp's folder and records it: a write-ahead record
// first, then the move, then the manifest entry. Returns where it now
// lies (with the root), or why it stayed. An item already at the destination is kept and
// the move refused. `packages` are the installed packages' files for validateRemoval; the
// form without them reads them below the root for this one item.
std::variant<std::string, Refusal> quarantine(std::string_view path, std::string_view root,
                                              std::string_view stamp,
                                              std::string_view quarantineRoot, Date now);
std::variant<std::string, Refusal> quarantine(std::string_view path, std::string_view root,
                                              std::string_view stamp,
                                              std::string_view quarantineRoot, Date now,
                                              const platform::InstalledPackageFiles& packages);

// Lists the items whose move was recorded as planned and did happen, but was never added to
// the manifest (the mover was killed in between); forgets the records of moves that never
// happened. Run at the helper's start. The number of entries added.
std::size_t recoverInterrupted(std::string_view root, std::string_view quarantineRoot);

// Puts an entry back where it came from, never over something that is there now.
std::optional<RestoreFailure> restore(std::string_view stamp, std::string_view original,
                                      std::string_view root, std::string_view quarantineRoot);

// Deletes an entry for good; its recorded bytes, or why not.
std::variant<std::int64_t, RestoreFailure> purge(std::string_view stamp, std::string_view original,
                                                 std::string_view root,
                                                 std::string_view quarantineRoot);

// Removes the whole quarantine folder; the bytes of the entries whose items were really
// removed, or nothing when removal failed (what remains stays listed).
std::optional<std::int64_t> emptyQuarantine(std::string_view root, std::string_view quarantineRoot);

// The manifest text of `entries`: compact, keys sorted, slashes escaped.
std::string encodeManifest(const std::vector<QuarantinedEntry>& entries);

} // namespace orvane::SystemData
