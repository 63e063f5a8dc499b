/*
 * Turns the user's trash folders on mounted volumes into cleanup candidates. Each folder is
 * checked, measured and described as an index item, from which the planner builds a proposal under
 * the rules. The guard then depends on what lies inside and on whether the folder shares the
 * home's device. Folders that are missing, empty or links, or that get no proposal, are left out
 * without an error.
 */
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Content/ContentProbe.hpp"
#include "OrvaneStorage/Evidence/ExtraCandidateSources.hpp"
#include "OrvaneStorage/Evidence/Internal/ExtraCandidateParts.hpp"
#include "OrvaneStorage/Safety/VolumeTrash.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// The trash folders of other volumes among the extra candidates: no scan of the home reaches
// them, yet what the user discarded there takes that volume's space.
namespace orvane {

namespace {

constexpr std::string_view otherVolumeGuard =
    "On another volume than Kestrin's quarantine: it cannot be moved there to be put back, "
    "only emptied for good, so it is never pre-selected.";

constexpr std::int64_t entryBudget = 2'000'000;

// A folder that cannot be listed also yields the end iterator, so the error is tested too:
// unreadable counts as not empty and the folder stays in play.
bool isEmptyFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::directory_iterator(path, error) ==
               std::filesystem::directory_iterator() &&
           !error;
}

} // namespace

std::vector<ModelCandidate> ExtraCandidateSources::volumeTrashCandidates(Date now) const {
    const RuleEngine& rules = planner_.rules();
    struct stat home {};
    // If the home cannot be examined, its device is unknown and the trash is treated as lying on
    // another volume.
    const bool homeKnown = ::stat(rules.home().c_str(), &home) == 0;
    std::vector<ModelCandidate> candidates;
    for (const VolumeTrash& trash : VolumeTrash::ofUser(::getuid())) {
        const std::string files = trash.files();
        struct stat status {};
        // lstat rejects a link named like the folder, so nothing outside the trash is measured
        // through it.
        if (::lstat(files.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            isEmptyFolder(files)) {
            continue;
        }
        // A fresh copy for each trash, so a large one cannot use up the allowance of the next.
        std::int64_t budget = entryBudget;
        const SystemData::Measured measured = SystemData::measure(files, budget);
        IndexedItem item;
        item.id = -1;
        item.path = files;
        item.name = "files";
        item.kind = ItemKind::directory;
        // The measurement gives one byte count, which stands for both the logical and the
        // allocated size.
        item.logicalSize = measured.bytes;
        item.allocatedSize = measured.bytes;
        item.fileCount = measured.files;
        item.dev = static_cast<std::int64_t>(status.st_dev);
        item.inode = static_cast<std::uint64_t>(status.st_ino);
        item.linkCount = static_cast<std::int64_t>(status.st_nlink);
        item.modified = Date(static_cast<double>(status.st_mtim.tv_sec));
        item.scannedAt = now;
        Classification classification = rules.classify(files, true);
        auto proposal = planner_.build(item, classification, nullptr, {}, {}, false);
        if (!proposal) {
            continue;
        }
        std::optional<std::string> guard;
        // Credentials are looked for first because they matter on any volume, while the device
        // only decides whether quarantine is possible.
        if (const auto credentials = rules.credentialsInside(files, 20000)) {
            guard = "Holds " + *credentials +
                    ", which Kestrin never removes: only the other items inside can be removed.";
        } else if (!homeKnown || home.st_dev != status.st_dev) {
            guard = std::string(otherVolumeGuard);
        }

        ItemEvidence evidence;
        evidence.path = files;
        evidence.kind = "dir";
        evidence.sizeBytes = measured.bytes;
        evidence.fileCount = measured.files;
        // This is the folder's own time, which moves when entries directly inside are added or
        // removed, not when a file deeper down changes.
        evidence.modifiedDays = ExtraCandidateParts::wholeDaysSince(item.modified, now);
        evidence.rule = classification.ruleID;
        evidence.hints = {"the trash of the volume mounted at " + trash.mountPoint()};
        if (const auto summary = ContentProbe::folderSummary(files, 400, now)) {
            evidence.content = summary->text();
        }
        candidates.push_back(
            ModelCandidate{std::move(*proposal), std::move(evidence), std::move(guard)});
    }
    return candidates;
}

} // namespace orvane
