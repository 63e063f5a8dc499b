#pragma once
// Whether one indexed item of the storage browser may be archived, compressed in place or
// moved to the quarantine, the sentence of each refusal, what a row on which a job works
// says instead of its buttons, and the message of the move-to-quarantine confirmation.
// A refusal is a sentence; none means allowed. The rules never change anything.

#include "OrvaneApp/Model/Index/BrowseRow.hpp"
#include "OrvaneApp/Model/Jobs/ArchiveState.hpp"
#include "OrvaneApp/Model/Jobs/CompressState.hpp"
#include "OrvaneStorage/Safety/SafetyPolicy.hpp"

#include <optional>
#include <set>
#include <string>

namespace orvane {

namespace ItemActionText {
inline constexpr const char* onlyFilesAndFolders = "Only files and folders.";
inline constexpr const char* onlyInCloud = "It is only in the cloud, not on this computer.";
inline constexpr const char* mountPoint = "It is another volume mounted here.";
inline constexpr const char* protectedItem = "Protected: Kestrin leaves it alone.";
inline constexpr const char* empty = "It is empty.";
inline constexpr const char* compressedAlready = "It is compressed already.";
inline constexpr const char* doesNotShrink =
    "This kind of data does not get smaller with the system's compression (already packed, or "
    "rebuilt anyway).";
inline constexpr const char* archiving = "Archiving…";
inline constexpr const char* waiting = "Waiting…";
inline constexpr const char* moving = "Moving to quarantine…";
inline constexpr const char* compressing = "Compressing…";
inline constexpr const char* deleteFooter =
    "It goes to Kestrin's quarantine and can be restored from there. The space is freed when "
    "you empty the quarantine.";
} // namespace ItemActionText

// The refusals of archiving and compressing alike, or none.
std::optional<std::string> commonRefusal(const BrowseRow& row);
// `policy` is the model's removal policy; its home is the user's home folder.
std::optional<std::string> archiveRefusal(const BrowseRow& row, const SafetyPolicy& policy);
// `offers` is the model's compression advice for the item's path and category;
// `volumeRefusal` says why the item's volume cannot compress, if it cannot.
std::optional<std::string> compressRefusal(const BrowseRow& row, const SafetyPolicy& policy,
                                           bool offers,
                                           const std::optional<std::string>& volumeRefusal = {});
std::optional<std::string> deleteRefusal(const BrowseRow& row, const SafetyPolicy& policy);
bool canDelete(const BrowseRow& row, const SafetyPolicy& policy);

// A job holds the item: moving it, compressing it or archiving it.
// `removingPaths`: the chosen paths moving or waiting to move.
bool isBusy(const std::string& path, const std::set<std::string>& removingPaths,
            const ArchiveState& archive, const CompressState& compress);
// What a busy row shows in place of its buttons, or none while no job holds it. `queued`: the
// item's removal waits its turn.
std::optional<std::string> busyLabel(const std::string& path, const std::string& name,
                                     const std::set<std::string>& removingPaths,
                                     const ArchiveState& archive, const CompressState& compress,
                                     bool queued);

// "1.2 GB, Title\n~/path\n\nIt goes to …".
std::string deleteMessage(const BrowseRow& row, const std::string& home);
// "Delete “name”?"
std::string deleteTitle(const std::string& name);

} // namespace orvane
