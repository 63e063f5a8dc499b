#include "OrvaneStorage/Evidence/ModelCandidateList.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneStorage/Content/ContentProbe.hpp"
#include "OrvaneStorage/Content/UnicodeText.hpp"
#include "OrvaneStorage/Evidence/AgePhrase.hpp"
#include "OrvaneStorage/Evidence/EvidenceRevision.hpp"
#include "OrvaneStorage/Evidence/ExtraCandidateSources.hpp"
#include "OrvaneStorage/Evidence/Internal/CandidateEntry.hpp"
#include "OrvaneStorage/Evidence/NameShapes.hpp"
#include "OrvaneStorage/Evidence/ResemblingApp.hpp"
#include "OrvaneStorage/Evidence/SecretFileName.hpp"
#include "OrvaneStorage/Evidence/SystemJunkArea.hpp"
#include "OrvaneStorage/Guard/CleanupGuard.hpp"
#include "OrvaneStorage/Guard/HomeInstallation.hpp"
#include "OrvaneStorage/Guard/VirtualMachineDefinitions.hpp"
#include "OrvaneStorage/Inventory/ProgramApplications.hpp"
#include "OrvaneStorage/Safety/OpenFiles.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "OrvaneStorage/SystemData/TemporaryEntryHold.hpp"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// Lower-case names of operating-system services whose folders are the system's own.
const std::set<std::string, std::less<>>& appleServiceNames() {
    static const std::set<std::string, std::less<>> names = {
        "icloudmailagent", "animoji",        "cloudkit",        "familycircle",  "geoservices",
        "passkit",         "askpermissiond", "knowledge-agent", "homeenergyd",   "siritts",
        "sirittsd",        "assistantd",     "mobileassets",    "appstoreagent", "storeassetd",
        "storeuid",        "mediaanalysisd", "photoanalysisd",  "nsurlsessiond", "parsecd",
        "rapportd",        "sharingd",       "suggestd",        "triald",        "textinput",
        "weatherkit",      "icloud",         "apple",
    };
    return names;
}

const std::string userDataReason = "Your own data: offered for your decision, never pre-selected.";
const std::string applicationReason =
    "An installed application: offered for your decision, never pre-selected.";
const std::string recentReason = "Changed in the last two days, so something still uses it: "
                                 "offered, never pre-selected.";
const std::string outsideReason = "Outside your home folder and not a plain cache or log: "
                                  "offered for your decision, never pre-selected.";

// Whole days from `date` to `now`, truncated toward zero.
std::int64_t wholeDaysSince(Date date, Date now) {
    return static_cast<std::int64_t>(now.secondsSince(date) / 86400);
}

int clampedDays(Date date, Date now) {
    return static_cast<int>(std::clamp<std::int64_t>(wholeDaysSince(date, now), 0, 1 << 30));
}

// The text before the last "/", or "/" when that is the first character or there is none.
std::string parentFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string joined(const std::vector<std::string>& names, std::string_view separator) {
    std::string result;
    for (std::size_t i = 0; i < names.size(); ++i) {
        result += (i == 0 ? "" : std::string(separator)) + names[i];
    }
    return result;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return lowercased(a) == lowercased(b);
}

std::optional<std::uint32_t> lstatOwner(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status.st_uid;
}

} // namespace

// What every entry of one call shares, read once.
struct ModelCandidateList::Shared {
    std::vector<std::string> repositories;
    std::set<std::string> runningNames;
    std::set<std::string> runningIDs;
    std::vector<std::string> workingDirectories;
    std::vector<std::string> executables;
    std::uint32_t realUID = 0;
    std::map<std::string, const InstalledApp*> apps;
    std::optional<std::set<std::string>> openFiles;
    std::set<std::string> containers;
    // The request's checker, or this call's own.
    SystemData::RemovalChecker ownRemovals{""};
    SystemData::RemovalChecker* removals = nullptr;
};

ModelCandidateList::ModelCandidateList(const CleanupPlanner& planner)
    : ModelCandidateList(planner, Bounds{}, [] { return OpenFiles::paths(); }) {}

ModelCandidateList::ModelCandidateList(const CleanupPlanner& planner, Bounds bounds,
                                       OpenPaths openPaths)
    : planner_(planner), bounds_(bounds), openPaths_(std::move(openPaths)) {}

std::vector<ModelCandidate>
ModelCandidateList::modelCandidates(const ModelCandidateRequest& request) const {
    Shared shared;
    shared.removals = request.removals != nullptr ? request.removals : &shared.ownRemovals;
    std::map<std::string, Entry> entries = collect(request, shared.containers);

    try {
        for (const IndexedItem& git : planner_.index().directories(".git", bounds_.gitFolders)) {
            shared.repositories.push_back(parentFolder(git.path));
        }
    } catch (const std::exception&) {
        shared.repositories.clear();
    }
    std::sort(shared.repositories.begin(), shared.repositories.end());

    const ProcessActivityProvider& activity = planner_.activity();
    shared.runningNames = activity.runningProcessNames();
    shared.runningIDs = activity.runningBundleIDs();
    shared.workingDirectories = activity.runningWorkingDirectories();
    shared.executables = activity.runningExecutablePaths();
    shared.realUID = ::getuid();
    if (request.graph != nullptr) {
        for (const InstalledApp& app : request.graph->apps) {
            shared.apps.insert_or_assign(app.path, &app);
        }
    }

    if (!request.skipProbing.empty()) {
        std::erase_if(entries, [&](const auto& entry) {
            return std::any_of(request.skipProbing.begin(), request.skipProbing.end(),
                               [&](const std::string& skipped) {
                                   return PathUtil::isSameOrInside(entry.first, skipped);
                               });
        });
    }

    std::vector<ModelCandidate> candidates;
    for (const auto& [path, entry] : entries) {
        if (auto candidate = evaluate(entry, request, shared)) {
            candidates.push_back(std::move(*candidate));
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ModelCandidate& a, const ModelCandidate& b) {
                         return std::tie(a.proposal.size.allocated, a.proposal.path) >
                                std::tie(b.proposal.size.allocated, b.proposal.path);
                     });
    const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(request.limit, 0));
    if (candidates.size() > keep) {
        candidates.resize(keep);
    }
    return candidates;
}

std::optional<ModelCandidate> ModelCandidateList::evaluate(const Entry& entry,
                                                           const ModelCandidateRequest& request,
                                                           Shared& shared) const {
    const IndexedItem& item = entry.item;
    const std::string& path = item.path;
    const std::string& home = planner_.rules().home();
    const bool isApplication = entry.kind == CandidateKind::application;
    const bool isFolder = isContainer(item.kind);

    // Which items are candidates at all.
    if (shared.containers.contains(path) || item.allocatedSize < entry.minSize ||
        item.kind == ItemKind::symlink || item.flags.contains(ItemFlags::mountPoint)) {
        return std::nullopt;
    }
    if (request.policy != nullptr &&
        SafetyPolicy::isFixedRefusal(request.policy->pathRefusal(path))) {
        return std::nullopt;
    }
    // Of the shared temporary folders only the user's own settled entries are offered, and
    // what lies inside them, whichever source found it.
    const bool inTemporaryFolder = !PathUtil::isSameOrInside(path, home) &&
                                   SystemData::isInTemporaryFolder(path, RuleEngine::userTempRoot());
    if (inTemporaryFolder) {
        if (!shared.openFiles) {
            shared.openFiles = openPaths_();
        }
        if (SystemData::temporaryHold(path, "", shared.realUID, request.now, *shared.openFiles)) {
            return std::nullopt;
        }
    }
    Classification classification =
        planner_.rules().classify(path, item.kind == ItemKind::directory);
    if (classification.risk == RiskLevel::protected_ ||
        HomeInstallation::insideWindowsUserFolders(path, home) ||
        VirtualMachineDefinitions::disksStillThere(path, home)) {
        return std::nullopt;
    }
    auto built = planner_.build(item, classification, request.graph, shared.runningNames,
                                shared.runningIDs, request.snapshotsPresent);
    if (!built) {
        return std::nullopt;
    }
    CleanupProposal proposal = std::move(*built);
    if (entry.title) {
        proposal.title = *entry.title;
    }
    if (isApplication) {
        if (const auto app = shared.apps.find(path); app != shared.apps.end()) {
            proposal.ownerBundleID = app->second->bundleID;
            proposal.ownerName = app->second->name;
            proposal.ownerInstalled = true;
            proposal.title = "Application";
            for (const std::string& id : app->second->allBundleIDs()) {
                if (shared.runningIDs.contains(lowercased(id))) {
                    proposal.inUseBy = {app->second->name};
                    break;
                }
            }
        }
    }

    // The rule that says what the item is, not only where it lies.
    const std::optional<std::string> rule = CleanupGuard::specificRule(classification);
    bool needsProject = false;
    if (rule) {
        const auto storageRule = planner_.rules().rule(*rule);
        needsProject = storageRule && !storageRule->requiresSibling.empty();
    }

    // Running owners.
    std::vector<std::string> runningOwners = proposal.inUseBy;
    if (entry.kind == CandidateKind::userData || needsProject) {
        std::erase_if(runningOwners, [&](const std::string& name) {
            return std::any_of(
                classification.busyProcesses.begin(), classification.busyProcesses.end(),
                [&](const std::string& busy) { return equalIgnoringCase(name, busy); });
        });
    }
    if (classification.category == DataCategory::downloadedModel && !runningOwners.empty()) {
        if (!shared.openFiles) {
            shared.openFiles = openPaths_();
        }
        if (!OpenFiles::anyInside(path, *shared.openFiles)) {
            runningOwners.clear();
        }
    }

    const std::optional<HomeInstallation> installation =
        isApplication ? std::nullopt : HomeInstallation::at(path, home);
    if (installation && installation->inUse(shared.runningNames) &&
        std::find(runningOwners.begin(), runningOwners.end(), *installation->usedBy) ==
            runningOwners.end()) {
        runningOwners.push_back(*installation->usedBy);
    }

    const bool shared_ =
        std::any_of(proposal.risks.begin(), proposal.risks.end(), [](const std::string& risk) {
            return risk.starts_with("Shared with other software");
        });
    const ProcessActivityProvider& activity = planner_.activity();
    bool workedIn =
        activity.isWorkedIn(needsProject ? parentFolder(path) : path, shared.workingDirectories);
    if (!workedIn && isFolder) {
        workedIn = activity.isRunFrom(path, shared.executables);
    }

    // Whether removing it needs the administrator.
    const bool insideHome = PathUtil::isSameOrInside(path, home);
    const auto owner = request.ownerUID ? request.ownerUID(path) : lstatOwner(path);
    bool foreign = false;
    if (!owner) {
        foreign = !insideHome;
    } else if (insideHome) {
        foreign = false;
    } else if (*owner != shared.realUID) {
        foreign = true;
    } else {
        // The owner of a temporary entry removes it without the administrator.
        foreign = !isApplication && !isSystemJunkArea(path, planner_.rules()) && !inTemporaryFolder;
    }
    proposal.needsAdmin = foreign ? std::optional(true) : std::nullopt;

    const auto removal = shared.removals->validate(path);
    const bool adminRemovable = std::holds_alternative<SystemData::Area>(removal);
    std::optional<CleanupGuard::AdminRefusal> adminRefusal;
    if (const auto* refusal = std::get_if<SystemData::Refusal>(&removal)) {
        adminRefusal = refusal->refusalCase() == SystemData::Refusal::Case::protectedBySystem
                           ? CleanupGuard::AdminRefusal::protectedBySystem
                           : CleanupGuard::AdminRefusal::other;
    }

    const int modifiedDays = clampedDays(item.modified, request.now);
    std::optional<std::string> offerOnly;
    switch (entry.kind) {
    case CandidateKind::userData:
        offerOnly = userDataReason;
        break;
    case CandidateKind::application:
        offerOnly = applicationReason;
        break;
    case CandidateKind::junk:
    case CandidateKind::systemData:
        if (insideHome || isSystemJunkArea(path, planner_.rules())) {
            if (wholeDaysSince(item.modified, request.now) < 2) {
                offerOnly = recentReason;
            }
        } else {
            offerOnly = outsideReason;
        }
        break;
    }

    if (installation) {
        offerOnly = installation->guardReason();
    }

    // The guard names the applications, as the person knows them, not their processes.
    std::vector<std::string> ownersShown;
    for (const std::string& name : runningOwners) {
        ownersShown.push_back(
            request.graph != nullptr ? applicationNameOfProgram(request.graph->apps, name) : name);
    }
    std::optional<std::string> guard = CleanupGuard::reason(CleanupGuard::Input{
        .path = path,
        .home = home,
        .classification = classification,
        .ownerInstalled = proposal.ownerInstalled,
        .ownerName = proposal.ownerName,
        .shared = shared_,
        .runningOwners = ownersShown,
        .workedIn = workedIn,
        .unreadable = item.flags.contains(ItemFlags::dataless) ||
                      item.flags.contains(ItemFlags::denied) ||
                      item.flags.contains(ItemFlags::incomplete),
        .insideAllowedRoots = true,
        .offerOnlyReason = offerOnly,
        .needsAdmin = foreign,
        .adminRemovable = adminRemovable,
        .adminRefusal = adminRefusal,
        .isApplication = isApplication,
    });

    // What the system's removal refuses (package state, a package's own folder) is not
    // removable for anyone, the administrator included.
    if (!insideHome && !isApplication && !CleanupGuard::neverRemovable(guard)) {
        if (const auto* refused = std::get_if<SystemData::Refusal>(&removal);
            refused != nullptr && refused->refusalCase() != SystemData::Refusal::Case::missing) {
            guard = SystemData::refusedReason(*refused);
        }
    }

    // A folder that holds something never removed: only what is beside it may go.
    if (item.kind == ItemKind::directory && !isApplication && !CleanupGuard::blocksRemoval(guard)) {
        const auto holds = [](const std::string& description) {
            return "Holds " + description +
                   ", which Kestrin never removes: only the other items inside can be removed.";
        };
        if (const auto inside =
                planner_.rules().protectedInside(path, false, 4, bounds_.protectedInsideFolders)) {
            guard = holds(*inside);
        } else if (!rule) {
            const std::string prefix = path + "/";
            const auto found =
                std::lower_bound(shared.repositories.begin(), shared.repositories.end(), prefix);
            if (found != shared.repositories.end() && found->starts_with(prefix)) {
                guard = holds("a git working copy (" + PathUtil::abbreviate(*found, home) + ")");
            }
        }
    }
    const bool noChildren = rule && classification.category > DataCategory::installer;

    // The facts the model is shown.
    const int revision = EvidenceRevision::current();
    std::vector<std::string> signals;
    if (entry.location) {
        signals.push_back(*entry.location);
    }
    if (isApplication) {
        const auto used = request.appLastUsed.find(path);
        if (used == request.appLastUsed.end()) {
            signals.push_back("no record of when it was last opened");
        } else {
            const int days = clampedDays(used->second, request.now);
            signals.push_back("last opened about " + std::to_string(days) + " days ago");
            if (revision >= 2) {
                signals.push_back(agePhrase(days, "last opened"));
            }
        }
    } else if (entry.kind == CandidateKind::userData && !isFolder) {
        if (const auto extension = NameShapes::lowerCaseExtension(item.name)) {
            if (const auto kind = NameShapes::fileKind(*extension)) {
                signals.push_back(*kind);
            }
        }
    }
    if (entry.lastLoaded) {
        if (!*entry.lastLoaded) {
            signals.push_back("never opened since it was downloaded");
        } else {
            const int days = clampedDays(**entry.lastLoaded, request.now);
            signals.push_back("last opened about " + std::to_string(days) + " days ago");
            signals.push_back(agePhrase(days, "last opened"));
        }
    }
    if (NameShapes::isBundleIDShaped(item.name)) {
        signals.push_back("named like a bundle id");
    }
    if (rule) {
        signals.push_back("matches built-in rule " + *rule + ": " + classification.title);
    }
    if (entry.kind == CandidateKind::junk || entry.kind == CandidateKind::systemData) {
        const std::string ownerText =
            proposal.ownerName.value_or(proposal.ownerBundleID.value_or(item.name));
        if (proposal.isOrphanCandidate) {
            signals.push_back("no installed app matches " +
                              proposal.ownerBundleID.value_or(item.name));
        } else if (proposal.ownerInstalled == true) {
            signals.push_back("owner app is installed: " + ownerText);
        } else if (proposal.ownerInstalled == false) {
            signals.push_back("owner app is not installed: " + ownerText);
        } else if (entry.location && (entry.location->find("home directory") != std::string::npos ||
                                      *entry.location == "under ~/.cache")) {
            std::string command = item.name;
            command.erase(0, command.find_first_not_of('.'));
            command = lowercased(command);
            signals.push_back(request.commands.contains(command)
                                  ? "command-line tool " + command + " is installed"
                                  : "no command named " + command + " is installed");
        } else if (const auto resembled = request.graph != nullptr
                                              ? resemblingApp(item.name, request.graph->apps)
                                              : std::nullopt) {
            signals.push_back("name resembles installed app " + *resembled + " (weak link)");
        } else if (request.graph == nullptr || !entry.location ||
                   entry.location->starts_with("cache-like")) {
            signals.push_back("owner unknown");
        } else {
            signals.push_back("no installed app has a similar name or bundle id");
        }
    }
    if (shared_) {
        signals.push_back("shared by more than one app");
    }
    if (workedIn) {
        signals.push_back("a running process is working in this folder or its project");
    }
    if (!runningOwners.empty()) {
        signals.push_back(isApplication ? "the application is running now"
                                        : "owner is running now");
    }
    std::vector<std::string> elsewhere;
    for (const std::string& name : proposal.inUseBy) {
        if (std::find(runningOwners.begin(), runningOwners.end(), name) == runningOwners.end()) {
            elsewhere.push_back(name);
        }
    }
    if (!elsewhere.empty() && !workedIn) {
        signals.push_back("a process named " + joined(elsewhere, ", ") +
                          " is running, but not in this folder");
    }
    if (foreign) {
        signals.push_back("owned by the system or another user");
    }
    if (revision >= 2) {
        if (!isApplication) {
            signals.push_back(agePhrase(modifiedDays, "modified"));
        }
        const std::string lowerName = lowercased(item.name);
        if (lowerName.starts_with("com.apple.") || classification.ruleID == "mac.apple-caches" ||
            appleServiceNames().contains(lowerName)) {
            signals.push_back("system component");
        }
    }
    if (rule) {
        const std::size_t count = std::min<std::size_t>(classification.evidence.size(), 3);
        for (std::size_t i = 0; i < count; ++i) {
            const Evidence& evidence = classification.evidence[i];
            if (evidence.kind == "rule") {
                continue;
            }
            const std::string detail = UnicodeText::prefix(evidence.detail, 110);
            if (std::find(signals.begin(), signals.end(), detail) == signals.end()) {
                signals.push_back(detail);
            }
        }
    }

    std::vector<std::string> children;
    if ((entry.kind == CandidateKind::junk || entry.kind == CandidateKind::systemData) &&
        isFolder && !noChildren) {
        try {
            for (const IndexedItem& child : planner_.index().children(
                     item.id, ItemSort::allocated, bounds_.childrenPerCandidate, 0)) {
                children.push_back(UnicodeText::prefix(child.name, 48));
            }
        } catch (const std::exception&) {
            children.clear();
        }
    }
    std::optional<std::string> content;
    std::optional<std::string> sample;
    if (request.probeContent && !isApplication) {
        if (isFolder) {
            if (const auto summary =
                    ContentProbe::folderSummary(path, bounds_.summaryEntries, request.now)) {
                content = summary->text();
            }
        } else {
            content = ContentProbe::fileKind(path);
            // A file that may hold a secret is never quoted.
            if (!mayHoldSecret(item.name, classification.category)) {
                sample = ContentProbe::textSample(path, bounds_.sampleLength);
            }
        }
    }

    ItemEvidence evidence{
        .path = proposal.displayPath,
        .kind = item.kind == ItemKind::package     ? "bundle"
                : item.kind == ItemKind::directory ? "dir"
                                                   : "file",
        .sizeBytes = item.allocatedSize,
        .fileCount = item.fileCount,
        .modifiedDays = modifiedDays,
        .ownerApp = proposal.ownerBundleID,
        .ownerName = proposal.ownerName,
        .ownerInstalled = proposal.ownerInstalled,
        .inUse = !runningOwners.empty(),
        .rule = rule,
        .signals = std::move(signals),
        .children = std::move(children),
        .content = std::move(content),
        .sample = std::move(sample),
    };
    return ModelCandidate{.proposal = std::move(proposal),
                          .evidence = std::move(evidence),
                          .guardReason = std::move(guard)};
}

std::vector<ModelCandidate>
ModelCandidateList::withExtraSources(const ModelCandidateRequest& request,
                                     const ExtraCandidateRequest& extra) const {
    SystemData::RemovalChecker own("");
    ModelCandidateRequest shared = request;
    if (shared.removals == nullptr) {
        shared.removals = &own;
    }
    std::vector<ModelCandidate> candidates = modelCandidates(shared);
    const ExtraCandidateSources sources(planner_, shared.removals);
    const auto append = [&](std::vector<ModelCandidate> more) {
        candidates.insert(candidates.end(), std::make_move_iterator(more.begin()),
                          std::make_move_iterator(more.end()));
    };
    append(sources.systemDataCandidates(extra.systemDataItems, extra.systemDataExcluding,
                                        request.now));
    append(sources.launchdCandidates(request.graph, request.now));
    append(sources.snapshotCandidates(extra.snapshotNames, request.now));
    if (extra.includeAttachments) {
        append(sources.attachmentCandidates(extra.attachmentStores, request.now));
    }
    append(
        sources.duplicateCandidates(extra.duplicateGroups, request.snapshotsPresent, request.now));
    return candidates;
}

} // namespace orvane
