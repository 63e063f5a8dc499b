/*
 * Builds candidates from two inputs, job files found on disk and System Data records handed in,
 * and strips candidates that contain installed software. Both builders follow one path: filter the
 * entry, make a proposal, collect signals, choose one guard sentence and pack these into a
 * ModelCandidate. The planner builds a job's proposal under its rules, while a System Data
 * proposal is filled in here from the record. Both ask the constructor's removal checker, or a
 * local one when none was given. An entry that fails a filter is left out without an error.
 */
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Content/ContentProbe.hpp"
#include "OrvaneStorage/Evidence/AgePhrase.hpp"
#include "OrvaneStorage/Evidence/EvidenceRevision.hpp"
#include "OrvaneStorage/Evidence/ExtraCandidateSources.hpp"
#include "OrvaneStorage/Evidence/Internal/ExtraCandidateParts.hpp"
#include "OrvaneStorage/Evidence/NameShapes.hpp"
#include "OrvaneStorage/Evidence/SystemJunkArea.hpp"
#include "OrvaneStorage/Safety/AnotherAccountsHome.hpp"
#include "OrvaneStorage/Safety/OpenFiles.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "OrvaneStorage/SystemData/TemporaryEntryHold.hpp"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// The background jobs and the System Data items among the extra candidates: both sit outside
// the user's own files, so their guards weigh who owns them and what the system allows.
namespace orvane {

namespace {

// What the file of a background job is, in the words of the system that reads it.
std::string jobDefinitionKind(const LaunchJobFolder& folder) {
    switch (folder.format) {
    case LaunchJobFile::Format::autostartEntry:
        return "autostart entry";
    case LaunchJobFile::Format::systemdUnit:
        // The path alone tells the two apart: a unit in /etc/systemd/user is a "systemd user
        // unit", one in /etc/systemd/system a "systemd unit".
        return folder.path.find("/systemd/user") != std::string::npos ? "systemd user unit"
                                                                      : "systemd unit";
    // With no default label, the compiler can warn when a format is added later; property lists
    // take the return below the switch.
    case LaunchJobFile::Format::propertyList:
        break;
    }
    return "launchd job definition";
}

using namespace ExtraCandidateParts;

// The guard of an item outside the user's own reach, from what System Data removal allows.
std::string refusalGuard(const std::optional<SystemData::Refusal>& refusal) {
    // An absent refusal means nothing forbids the removal itself, which leaves the password as the
    // one hurdle. Pass an absent refusal only for items the user cannot remove alone.
    if (!refusal) {
        return std::string(administratorGuard);
    }
    return SystemData::refusedReason(*refusal);
}

// What the job file says it starts, as one or two signals.
void appendProgramSignals(const std::string& path, LaunchJobFile::Format format,
                          const std::string& home, std::vector<std::string>& signals) {
    const auto job = LaunchJobFile::read(path, format);
    // A file that cannot be read and one that names no program end in the same single signal.
    if (!job || !job->program) {
        signals.emplace_back("the job file could not be read");
        return;
    }
    const std::string& program = *job->program;
    signals.push_back("starts " + PathUtil::abbreviate(program, home));
    // A bare command name cannot be checked with stat, which would look for it below the current
    // directory, so no claim about its existence is made.
    if (!program.starts_with('/')) {
        signals.emplace_back("starts a command found on the search path");
        return;
    }
    // stat follows links, so a link whose target is gone counts as a missing program.
    struct stat status {};
    signals.emplace_back(::stat(program.c_str(), &status) == 0
                             ? "the program it starts exists"
                             : "the program it starts no longer exists");
}

// The names in a folder, in byte order; none when it cannot be listed.
std::vector<std::string> sortedNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads keep an unreadable folder from throwing. An error while advancing
    // ends the loop and keeps the names read so far.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        names.push_back(entry->path().filename().string());
    }
    // The file system lists names in no fixed order; sorting gives the candidates of a folder a
    // stable one.
    std::sort(names.begin(), names.end());
    return names;
}

// Describes a job file the way the storage index would, so that the planner can build a proposal
// for it. The caller's lstat supplies the values, so the file is not examined a second time.
IndexedItem jobItem(const std::string& path, std::string name, const struct stat& status,
                    Date now) {
    IndexedItem item;
    item.id = -1;
    item.path = path;
    item.name = std::move(name);
    item.kind = ItemKind::file;
    item.logicalSize = static_cast<std::int64_t>(status.st_size);
    // st_blocks counts units of 512 bytes whatever the block size of the file system: a 300-byte
    // file with 8 blocks has a logical size of 300 and an allocated size of 4096.
    item.allocatedSize = 512 * static_cast<std::int64_t>(status.st_blocks);
    item.fileCount = 1;
    item.dev = static_cast<std::int64_t>(status.st_dev);
    item.inode = static_cast<std::uint64_t>(status.st_ino);
    item.linkCount = static_cast<std::int64_t>(status.st_nlink);
    item.modified = Date(static_cast<double>(status.st_mtim.tv_sec));
    item.scannedAt = now;
    return item;
}

} // namespace

std::vector<ModelCandidate> ExtraCandidateSources::launchdCandidates(const OwnershipGraph* graph,
                                                                     Date now) const {
    // The folders follow the home of the planner's rules, not that of the user running the
    // process; the two differ when root acts on another account's home.
    return launchdCandidates(
        graph, now,
        LaunchJobFolder::standard(platform::PlaceMap::forHome(planner_.rules().home())));
}

std::vector<ModelCandidate>
ExtraCandidateSources::launchdCandidates(const OwnershipGraph* graph, Date now,
                                         const std::vector<LaunchJobFolder>& folders) const {
    const RuleEngine& rules = planner_.rules();
    const std::string& home = rules.home();
    // Serves as the fallback for this call; the reference below binds to it just when the
    // constructor got no checker.
    SystemData::RemovalChecker own("");
    SystemData::RemovalChecker& removals = removals_ != nullptr ? *removals_ : own;
    const auto anotherAccounts = AnotherAccountsHome::of(home);
    std::vector<ModelCandidate> candidates;
    for (const LaunchJobFolder& folder : folders) {
        for (const std::string& name : sortedNames(folder.path)) {
            // The folder's format decides which suffix counts, so other files lying beside the
            // jobs are passed over.
            if (!name.ends_with(LaunchJobFile::suffix(folder.format))) {
                continue;
            }
            const std::string path = PathUtil::join(folder.path, name);
            struct stat status {};
            // lstat does not follow links, so a linked job, such as a systemd alias or a unit
            // masked by a link to /dev/null, is passed over, as is a file that vanished since the
            // listing.
            if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
                continue;
            }
            Classification classification = rules.classify(path, false);
            // Protected paths drop out before a proposal exists, so no guard sentence has to cover
            // them.
            if (classification.risk == RiskLevel::protected_) {
                continue;
            }
            const IndexedItem item = jobItem(path, name, status, now);
            auto proposal = planner_.build(item, classification, graph, {}, {}, false);
            if (!proposal) {
                continue;
            }
            // The proposal and its classification each carry a title; both are set so that they
            // agree.
            proposal->title = "Background job";
            proposal->classification.title = "Background job";

            // The signals keep this order: the folder's role, what the job starts, which app
            // claims it and, where it applies, that someone else owns the file.
            std::vector<std::string> signals{folder.role};
            appendProgramSignals(path, folder.format, home, signals);
            // Without a graph nothing is said about apps, because "no installed app claims this
            // job" would then rest on no lookup at all. Of several owners the first is named.
            if (graph != nullptr) {
                const auto owners = graph->owners(path);
                signals.push_back(owners.empty()
                                      ? "no installed app claims this job"
                                      : "belongs to installed app " + owners.front().appName);
            }
            // Both halves are needed: a root-owned file below the home and the user's own file in
            // a system folder each count as not the user's.
            const bool own = PathUtil::isSameOrInside(path, home) && status.st_uid == ::getuid();
            std::string guard(backgroundJobGuard);
            // Root acting on another account's home: the account's jobs are left for it.
            if (const auto owner =
                    anotherAccounts ? anotherAccounts->ownerOf(path) : std::nullopt) {
                // This case comes before the ownership test, so needsAdmin stays as the planner
                // set it and the removal checker is not asked.
                signals.emplace_back("owned by another user");
                guard = AnotherAccountsHome::guard(*owner);
            } else if (!own) {
                signals.emplace_back("owned by the system or another user");
                proposal->needsAdmin = true;
                // The checker is asked just for files that are not the user's own, so the user's
                // jobs cost no lookup.
                guard = refusalGuard(removals.refusal(path));
            }

            // The evidence copies from the proposal, so it must be complete before the proposal is
            // moved into the candidate.
            ItemEvidence evidence = fileEvidence(*proposal, item, now);
            evidence.ownerApp = proposal->ownerBundleID;
            evidence.ownerName = proposal->ownerName;
            evidence.ownerInstalled = proposal->ownerInstalled;
            evidence.hints = std::move(signals);
            evidence.content = jobDefinitionKind(folder);
            candidates.push_back(
                ModelCandidate{std::move(*proposal), std::move(evidence), std::move(guard)});
        }
    }
    return candidates;
}

std::vector<ModelCandidate>
ExtraCandidateSources::systemDataCandidates(const std::vector<SystemData::Item>& items,
                                            const std::set<std::string>& excluding,
                                            Date now) const {
    const RuleEngine& rules = planner_.rules();
    SystemData::RemovalChecker own("");
    SystemData::RemovalChecker& removals = removals_ != nullptr ? *removals_ : own;
    std::vector<ModelCandidate> candidates;
    const auto userTemp = RuleEngine::userTempRoot();
    // Filled at the first temporary item and reused for the rest: a list without such items never
    // gathers the open files, and all temporary items are judged against the same set.
    std::optional<std::set<std::string>> open;
    for (const SystemData::Item& item : items) {
        // The .app test goes by name alone, so it also skips bundles that
        // leaveOutInstalledSoftware could not match to an installed app.
        if (excluding.contains(item.path) || item.path.ends_with(".app")) {
            continue;
        }
        // Of the shared temporary folders only the user's own settled entries are offered.
        const bool temporary = SystemData::isInTemporaryFolder(item.path, userTemp);
        if (temporary) {
            if (!open) {
                open = OpenFiles::paths();
            }
            if (SystemData::temporaryHold(item.path, "", ::getuid(), now, *open)) {
                continue;
            }
        }
        // For uid 1000, an item owned by uid 0 is foreign and needs the administrator wherever it
        // lies. An item owned by uid 1000 needs one only when it is outside both the system junk
        // areas and the temporary folders.
        const bool foreign = item.ownerUID != ::getuid();
        // The owner of a temporary entry removes it without the administrator.
        const bool needsAdmin = foreign || (!isSystemJunkArea(item.path, rules) && !temporary);
        std::vector<std::string> signals{item.area};
        if (foreign) {
            signals.emplace_back("owned by the system or another user");
        }
        if (!item.removable) {
            signals.emplace_back("the system manages this itself");
        }
        // The age phrase belongs to evidence from revision 2 on; under a lower revision the
        // signals go without it. evidenceDays clamps the count, so -1 reads as 0 days.
        if (EvidenceRevision::current() >= 2) {
            signals.push_back(agePhrase(evidenceDays(item.modifiedDays), "modified"));
        }
        if (NameShapes::isBundleIDShaped(PathUtil::lastComponent(item.path))) {
            signals.emplace_back("named like a bundle id");
        }
        // The record may be older than the disk's present state. An item that is gone has no
        // status to take an identity from, so it is left out.
        struct stat status {};
        if (::lstat(item.path.c_str(), &status) != 0) {
            continue;
        }

        CleanupProposal proposal = plainProposal();
        proposal.id = "sys-" + CleanupPlanner::digest(item.path);
        proposal.path = item.path;
        proposal.displayPath = item.path;
        proposal.title = "System data";
        proposal.kind = item.isDirectory ? ItemKind::directory : ItemKind::file;
        proposal.identity = FileIdentity{platform::FileKey::of(status), item.isDirectory};
        // The record holds one byte count, which fills all three figures; the doubt about it is
        // carried by the certainty value alone.
        proposal.size =
            SizeEstimate{item.bytes, item.bytes, item.bytes, ReclaimCertainty::likelyLower, {}};
        proposal.fileCount = item.files;
        proposal.classification.category = DataCategory::system;
        proposal.classification.risk = RiskLevel::high;
        proposal.classification.regeneration = RegenerationCost::none;
        proposal.classification.confidence = Confidence::low;
        proposal.classification.evidence = {Evidence{"path-convention", item.area, std::nullopt}};
        proposal.classification.title = "System data";
        // Rebuilt from a day count and thus only as exact as that: 3 days give now minus 259200
        // seconds.
        proposal.lastModified = now.addingSeconds(-static_cast<double>(item.modifiedDays) * 86400);
        if (needsAdmin) {
            proposal.needsAdmin = true;
        }

        const bool busy = planner_.activity().isWorkedIn(item.path);
        const auto refusal = removals.refusal(item.path);
        std::string guard(systemDataGuard);
        // The first matching case wins, so the order is the rule: a fixed sentence for the package
        // downloads, then a refusal, then information only, then busy, then the password. A busy
        // item that removal refuses shows the refusal, because waiting for the process would not
        // help.
        if (item.path == SystemData::packageDownloads) {
            proposal.title = std::string(SystemData::packageDownloadsTitle);
            proposal.classification.title = proposal.title;
            guard = "Managed by the system: the package manager removes its downloaded package "
                    "files with its own command, `" +
                    std::string(SystemData::packageDownloadsCommand) + "`.";
        } else if (refusal) {
            guard = refusalGuard(refusal);
        } else if (!item.removable) {
            guard = informationOnlyGuard;
        } else if (busy) {
            guard = busyGuard;
        } else if (needsAdmin) {
            guard = administratorGuard;
        }
        // Added apart from the guard, since an earlier case may have taken the busy sentence's
        // place.
        if (busy) {
            signals.emplace_back("a running process is working in this folder or its project");
        }

        ItemEvidence evidence;
        evidence.path = item.path;
        evidence.kind = item.isDirectory ? "dir" : "file";
        evidence.sizeBytes = item.bytes;
        evidence.fileCount = item.files;
        evidence.modifiedDays = evidenceDays(item.modifiedDays);
        evidence.hints = std::move(signals);
        if (item.isDirectory) {
            // A folder without a summary keeps its content unset and is still offered.
            if (const auto summary = ContentProbe::folderSummary(item.path, 400, now)) {
                evidence.content = summary->text();
            }
        } else {
            evidence.content = ContentProbe::fileKind(item.path);
        }
        candidates.push_back(
            ModelCandidate{std::move(proposal), std::move(evidence), std::move(guard)});
    }
    return candidates;
}

void ExtraCandidateSources::leaveOutInstalledSoftware(std::vector<ModelCandidate>& candidates,
                                                      const OwnershipGraph* graph) {
    if (graph == nullptr) {
        return;
    }
    // An app can count with two folders, its own path and its installation's location; holding
    // either one is enough to drop a candidate.
    std::vector<std::string> software;
    for (const InstalledApp& app : graph->apps) {
        software.push_back(app.path);
        if (app.installation && !app.installation->location.empty()) {
            software.push_back(app.installation->location);
        }
    }
    // The test asks whether the software lies in the candidate, not the reverse: with an app at
    // /opt/a/b, the candidate /opt/a is erased while /opt/a/b/cache stays.
    std::erase_if(candidates, [&](const ModelCandidate& candidate) {
        return std::any_of(software.begin(), software.end(), [&](const std::string& folder) {
            return PathUtil::isSameOrInside(folder, candidate.proposal.path);
        });
    });
}

} // namespace orvane
