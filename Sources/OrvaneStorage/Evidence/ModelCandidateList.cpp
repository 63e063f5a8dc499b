/*
 * Turns indexed items into a size-ordered list of cleanup candidates, each with a proposal, the
 * evidence for a language model and an optional guard reason. `modelCandidates` gathers the state
 * common to all entries once in `Shared`, then calls `evaluate` for each entry. `evaluate` fills
 * `Facts` step by step, so its helpers depend on the order in which they are called. Items that
 * must not be listed are dropped early, whereas a guard reason keeps the item in the list and
 * travels with it. `withExtraSources` appends candidates from other sources behind this list.
 */
#include "OrvaneStorage/Evidence/ModelCandidateList.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Joined.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneStorage/Content/ContentProbe.hpp"
#include "OrvaneStorage/Content/UnicodeText.hpp"
#include "OrvaneStorage/Content/UserDocuments.hpp"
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
#include "OrvaneStorage/Guard/ProjectSources.hpp"
#include "OrvaneStorage/Guard/VirtualMachineDefinitions.hpp"
#include "OrvaneStorage/Inventory/ProgramApplications.hpp"
#include "OrvaneStorage/Rules/CredentialSearch.hpp"
#include "OrvaneStorage/Safety/AccountOwnership.hpp"
#include "OrvaneStorage/Safety/AnotherAccountsHome.hpp"
#include "OrvaneStorage/Safety/ItemHolders.hpp"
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
    // Built on the first call and reused after that. The lookup in `signalsOf` lower-cases the
    // item's name first, so an entry with a capital letter here would not match.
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

// These four sentences are what `offerOnlyReason` can give for the kind, place and age of an item.
// An installation or project guard found later in that method takes their place.
const std::string userDataReason = "Your own data: offered for your decision, never pre-selected.";
const std::string applicationReason =
    "An installed application: offered for your decision, never pre-selected.";
const std::string recentReason = "Changed in the last two days, so something still uses it: "
                                 "offered, never pre-selected.";
const std::string outsideReason = "Outside your home folder and not a plain cache or log: "
                                  "offered for your decision, never pre-selected.";

// Whole days from `date` to `now`, truncated toward zero.
std::int64_t wholeDaysSince(Date date, Date now) {
    // Integer conversion drops the fraction: 47 hours give 1 and 48 hours give 2. A date in the
    // future gives 0 or a negative number, which `offerOnlyReason` counts as recent.
    return static_cast<std::int64_t>(now.secondsSince(date) / 86400);
}

// For ages that are shown: a date in the future reads as 0 days, and the upper bound of 2^30 keeps
// the value within an int.
int clampedDays(Date date, Date now) {
    return static_cast<int>(std::clamp<std::int64_t>(wholeDaysSince(date, now), 0, 1 << 30));
}

// The text before the last "/", or "/" when that is the first character or there is none.
std::string parentFolder(const std::string& path) {
    // "/a/b" gives "/a", while "/a" gives "/" and not an empty text.
    const auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return lowercased(a) == lowercased(b);
}

// `lstat` reads the entry itself, so a symbolic link reports its own owner and not its target's.
// Nullopt means that the entry could not be examined, for example because it is gone;
// `administrationOf` decides what that implies.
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
    // Folders that contain a ".git" directory. They must stay sorted, because `guardReason` finds
    // them by binary search.
    std::vector<std::string> repositories;
    std::set<std::string> runningNames;
    std::set<std::string> runningIDs;
    std::vector<std::string> workingDirectories;
    std::vector<std::string> executables;
    std::uint32_t realUID = 0;
    // The 0 is only a starting value; `modelCandidates` puts in the checker for the real user
    // before the first entry is evaluated.
    AccountOwnership owners{0};
    // Keyed by application path. The pointers lead into the request's graph, so they are valid
    // only as long as that graph is neither changed nor destroyed.
    std::map<std::string, const InstalledApp*> apps;
    // Empty until a temporary entry or a downloaded model with a running owner asks for it, then
    // kept for the rest of the call.
    std::optional<std::set<std::string>> openFiles;
    // Read on the first item of the home folder, once for the whole list.
    std::optional<ItemHolders> holders;
    // Filled by `collect`; `excluded` drops an entry whose path is in here.
    std::set<std::string> containers;
    // Made once for the list, with the files the user's units read their secrets from.
    std::optional<CredentialSearch> credentials;
    // Set while root acts on another account's home.
    std::optional<AnotherAccountsHome> anotherAccounts;
    // The request's checker, or this call's own.
    SystemData::RemovalChecker ownRemovals{""};
    // May point at `ownRemovals` in this same object, so a copied or moved `Shared` would still
    // refer to the checker of the old one.
    SystemData::RemovalChecker* removals = nullptr;
};

ModelCandidateList::ModelCandidateList(const CleanupPlanner& planner)
    : ModelCandidateList(planner, Bounds{}, [] { return OpenFiles::paths(); }) {}

// `openPaths` supplies the open files and can be replaced by the caller. One run of
// `modelCandidates` calls it at most once, and not at all when no entry needs the answer.
ModelCandidateList::ModelCandidateList(const CleanupPlanner& planner, Bounds bounds,
                                       OpenPaths openPaths)
    : planner_(planner), bounds_(bounds), openPaths_(std::move(openPaths)) {}

// The limit is applied last, after evaluating and sorting, so it keeps the largest items that
// passed and not the first ones found. The price is that every entry that is not skipped gets
// evaluated, however small the limit is.
std::vector<ModelCandidate>
ModelCandidateList::modelCandidates(const ModelCandidateRequest& request) const {
    Shared shared;
    shared.removals = request.removals != nullptr ? request.removals : &shared.ownRemovals;
    std::map<std::string, Entry> entries = collect(request, shared.containers);

    try {
        for (const IndexedItem& git : planner_.index().directories(".git", bounds_.gitFolders)) {
            // The index returns the ".git" folder itself, so "/h/p/.git" is recorded as the
            // working copy "/h/p". The query is bounded, and if it throws the list is emptied and
            // the run goes on without it.
            shared.repositories.push_back(parentFolder(git.path));
        }
    } catch (const std::exception&) {
        shared.repositories.clear();
    }
    // Needed by the `lower_bound` search in `guardReason`, which gives no meaningful answer on an
    // unsorted list.
    std::sort(shared.repositories.begin(), shared.repositories.end());

    const ProcessActivityProvider& activity = planner_.activity();
    shared.runningNames = activity.runningProcessNames();
    shared.runningIDs = activity.runningBundleIDs();
    shared.workingDirectories = activity.runningWorkingDirectories();
    shared.executables = activity.runningExecutablePaths();
    // Has to be set before the loop below, since `evaluate` and `guardReason` dereference it
    // without a check.
    shared.credentials.emplace(planner_.rules().home());
    shared.anotherAccounts = AnotherAccountsHome::of(planner_.rules().home());
    shared.realUID = ::getuid();
    shared.owners = AccountOwnership(shared.realUID);
    // The graph is optional. Without it `apps` stays empty, and applications keep the title and
    // owner that the planner gave them.
    if (request.graph != nullptr) {
        for (const InstalledApp& app : request.graph->apps) {
            shared.apps.insert_or_assign(app.path, &app);
        }
    }

    // Removes the entries at or below a skipped path before they are evaluated, so that none of
    // their files is opened or searched.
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
    // Both parts of the tuple run in descending order: 5 GB comes before 1 GB, and of two items
    // with equal size "/b" comes before "/a". The path makes the order, and so the cut at the
    // limit, the same on each run.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ModelCandidate& a, const ModelCandidate& b) {
                         return std::tie(a.proposal.size.allocated, a.proposal.path) >
                                std::tie(b.proposal.size.allocated, b.proposal.path);
                     });
    // A negative limit becomes 0 and gives an empty list; converted directly to an unsigned
    // number, it would turn into a huge one and cut nothing.
    const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(request.limit, 0));
    if (candidates.size() > keep) {
        candidates.resize(keep);
    }
    return candidates;
}

// What `evaluate` has learnt of one entry by the time it judges the guard and the signals.
struct ModelCandidateList::Facts {
    // References into the caller's arguments: a `Facts` must not outlive the `evaluate` call that
    // made it.
    const Entry& entry;
    const ModelCandidateRequest& request;
    std::string home;
    bool isApplication = false;
    bool isFolder = false;
    // Set by `excluded`, which therefore has to run before the methods that read this, such as
    // `administrationOf` and `guardReason`.
    bool inTemporaryFolder = false;
    Classification classification;
    // The rule that says what the item is, not only where it lies.
    std::optional<std::string> rule;
    // The matched rule applies only beside a certain sibling, so the item belongs to a project in
    // its parent folder. `useOf` then looks for work in that parent.
    bool needsProject = false;
};

// Who uses the item now.
struct ModelCandidateList::Use {
    // Begins as the proposal's list, loses the names that do not prove use of this very item, and
    // gains the processes found holding it. It can therefore differ from `inUseBy` in both
    // directions.
    std::vector<std::string> runningOwners;
    std::optional<HomeInstallation> installation;
    bool shared = false;
    bool workedIn = false;
};

// What the item holds, where the request asks for it.
struct ModelCandidateList::Content {
    // For a folder a summary of what is inside, for a file its kind. `sample` is filled for files
    // alone.
    std::optional<std::string> content;
    std::optional<std::string> sample;
};

// Whether removing the item needs the administrator, and what the system's removal says.
struct ModelCandidateList::Administration {
    bool insideHome = false;
    // The item counts as belonging to the system or another user. It becomes the proposal's
    // `needsAdmin`, the guard's input and one of the signals.
    bool foreign = false;
    std::variant<SystemData::Area, SystemData::Refusal> removal;
    bool adminRemovable = false;
    std::optional<CleanupGuard::AdminRefusal> adminRefusal;
};

// Nullopt means that the item is no candidate at all. The tests that drop an item come before the
// costlier look at processes, credentials and contents, and each helper reads only those parts of
// `facts` that are filled by then.
std::optional<ModelCandidate> ModelCandidateList::evaluate(const Entry& entry,
                                                           const ModelCandidateRequest& request,
                                                           Shared& shared) const {
    const IndexedItem& item = entry.item;
    Facts facts{
        .entry = entry,
        .request = request,
        .home = planner_.rules().home(),
        .isApplication = entry.kind == CandidateKind::application,
        .isFolder = isContainer(item.kind),
        .inTemporaryFolder = false,
        .classification = {},
        .rule = std::nullopt,
        .needsProject = false,
    };

    // Which items are candidates at all.
    if (excluded(facts, shared)) {
        return std::nullopt;
    }
    facts.classification = planner_.rules().classify(item.path, item.kind == ItemKind::directory);
    // A credential drops the item here only when the item is a single file. A folder that holds
    // one stays in the list, and `guardReason` explains why it cannot go as a whole.
    if (facts.classification.risk == RiskLevel::protected_ ||
        (!facts.isFolder && shared.credentials->fileHolds(item.path)) ||
        HomeInstallation::insideWindowsUserFolders(item.path, facts.home) ||
        VirtualMachineDefinitions::disksStillThere(item.path, facts.home)) {
        return std::nullopt;
    }
    auto built = proposalFor(facts, shared);
    if (!built) {
        return std::nullopt;
    }
    CleanupProposal proposal = std::move(*built);

    // Depends on the classification above and must come before `useOf`, `guardReason` and the
    // signals, which treat an item with a specific rule differently.
    facts.rule = CleanupGuard::specificRule(facts.classification);
    if (facts.rule) {
        const auto storageRule = planner_.rules().rule(*facts.rule);
        facts.needsProject = storageRule && !storageRule->requiresSibling.empty();
    }

    // Running owners.
    const Use use = useOf(facts, proposal, shared);

    // Whether removing it needs the administrator.
    const Administration administration = administrationOf(facts, shared);
    // Either true or absent; false is not written.
    proposal.needsAdmin = administration.foreign ? std::optional(true) : std::nullopt;

    // A reason does not remove the candidate. It is returned beside the evidence, so the caller
    // can list the item and still hold it back.
    std::optional<std::string> guard = guardReason(facts, proposal, use, administration, shared);

    // The facts the model is shown.
    std::vector<std::string> signals = signalsOf(facts, proposal, use, administration.foreign);
    std::vector<std::string> children = childNames(facts);
    auto [content, sample] = contentOf(facts);

    ItemEvidence evidence{
        .path = proposal.displayPath,
        .kind = item.kind == ItemKind::package     ? "bundle"
                : item.kind == ItemKind::directory ? "dir"
                                                   : "file",
        // What removing it frees, as the list says, not what its hard-linked files take.
        .sizeBytes = proposal.size.allocated,
        .fileCount = item.fileCount,
        .modifiedDays = clampedDays(item.modified, request.now),
        .ownerApp = proposal.ownerBundleID,
        .ownerName = proposal.ownerName,
        .ownerInstalled = proposal.ownerInstalled,
        .inUse = !use.runningOwners.empty(),
        .rule = facts.rule,
        .hints = std::move(signals),
        .children = std::move(children),
        .content = std::move(content),
        .sample = std::move(sample),
    };
    // The proposal is moved only now, because the evidence above copies its path, size and owner
    // out of it.
    return ModelCandidate{.proposal = std::move(proposal),
                          .evidence = std::move(evidence),
                          .guardReason = std::move(guard)};
}

// Returns true when the entry is to be dropped. It also sets `inTemporaryFolder` as a side effect,
// but only if the earlier tests let the entry through.
bool ModelCandidateList::excluded(Facts& facts, Shared& shared) const {
    const IndexedItem& item = facts.entry.item;
    const std::string& path = item.path;
    const ModelCandidateRequest& request = facts.request;
    if (shared.containers.contains(path) || item.allocatedSize < facts.entry.minSize ||
        item.kind == ItemKind::symlink || item.flags.contains(ItemFlags::mountPoint)) {
        return true;
    }
    // Only refusals that the policy regards as fixed drop the item; any other refusal leaves it in
    // the list.
    if (request.policy != nullptr &&
        SafetyPolicy::isFixedRefusal(request.policy->pathRefusal(path))) {
        return true;
    }
    // Of the shared temporary folders only the user's own settled entries are offered, and
    // what lies inside them, whichever source found it.
    facts.inTemporaryFolder = !PathUtil::isSameOrInside(path, facts.home) &&
                              SystemData::isInTemporaryFolder(path, RuleEngine::userTempRoot());
    // For temporary entries the hold test decides alone, and the ownership test at the end is not
    // reached. A home folder that itself lies below a temporary folder is not treated as
    // temporary, because paths inside the home were ruled out above.
    if (facts.inTemporaryFolder) {
        if (!shared.openFiles) {
            shared.openFiles = openPaths_();
        }
        if (SystemData::temporaryHold(path, "", shared.realUID, request.now, *shared.openFiles)) {
            return true;
        }
        return false;
    }
    // Another person's files are theirs alone to remove, wherever a scan found them.
    return shared.owners.isAnotherAccounts(path);
}

// Starts from the planner's proposal and corrects what the entry or the application graph knows
// better. Nullopt from the planner is passed on and ends the evaluation.
std::optional<CleanupProposal> ModelCandidateList::proposalFor(Facts& facts,
                                                               const Shared& shared) const {
    const ModelCandidateRequest& request = facts.request;
    auto proposal =
        planner_.build(facts.entry.item, facts.classification, request.graph, shared.runningNames,
                       shared.runningIDs, request.snapshotsPresent);
    if (!proposal) {
        return std::nullopt;
    }
    if (facts.entry.title) {
        proposal->title = *facts.entry.title;
    }
    // An application found in the graph is its own owner and is installed by definition. This
    // title also replaces one set from the entry just above.
    if (facts.isApplication) {
        if (const auto app = shared.apps.find(facts.entry.item.path); app != shared.apps.end()) {
            proposal->ownerBundleID = app->second->bundleID;
            proposal->ownerName = app->second->name;
            proposal->ownerInstalled = true;
            proposal->title = "Application";
            // One running bundle id out of all that the application has is enough. The planner's
            // list is then replaced by the application's name; when none runs, that list stays as
            // it was.
            for (const std::string& id : app->second->allBundleIDs()) {
                if (shared.runningIDs.contains(lowercased(id))) {
                    proposal->inUseBy = {app->second->name};
                    break;
                }
            }
        }
    }
    return proposal;
}

// Collects evidence of use from several directions, since a running process with a matching name
// proves little by itself. The steps that discard names come first, so that a process found to
// hold the item is added afterwards and cannot be discarded again.
ModelCandidateList::Use ModelCandidateList::useOf(const Facts& facts,
                                                  const CleanupProposal& proposal,
                                                  Shared& shared) const {
    const std::string& path = facts.entry.item.path;
    const Classification& classification = facts.classification;
    Use use;
    auto& runningOwners = use.runningOwners;
    runningOwners = proposal.inUseBy;
    // Here a rule's busy process says only that the tool runs somewhere. With "node" among the
    // busy processes, an owner called "Node" is removed; whether it works in this place is settled
    // by `workedIn` further down.
    if (facts.entry.kind == CandidateKind::userData || facts.needsProject) {
        std::erase_if(runningOwners, [&](const std::string& name) {
            return std::any_of(
                classification.busyProcesses.begin(), classification.busyProcesses.end(),
                [&](const std::string& busy) { return equalIgnoringCase(name, busy); });
        });
    }
    // A running owner counts for a downloaded model only if some file inside the model is open.
    // Otherwise the whole list is cleared, and a model that is not loaded does not appear in use.
    if (classification.category == DataCategory::downloadedModel && !runningOwners.empty()) {
        if (!shared.openFiles) {
            shared.openFiles = openPaths_();
        }
        if (!OpenFiles::anyInside(path, *shared.openFiles)) {
            runningOwners.clear();
        }
    }

    // Whatever the owners say, a running process that holds the item open, works in it or
    // runs from it uses it. A model's folder is used only by what it holds open.
    if (path != facts.home && PathUtil::isSameOrInside(path, facts.home)) {
        if (!shared.holders) {
            shared.holders = ItemHolders::system();
        }
        const auto holding =
            shared.holders->holding(path, classification.category != DataCategory::downloadedModel);
        const std::vector<InstalledApp> noApps;
        for (const std::string& name : ItemHolders::namesOf(
                 holding, facts.request.graph != nullptr ? facts.request.graph->apps : noApps)) {
            // Compared without regard to case, so a name already listed as "Foo" is not added
            // again as "foo".
            if (std::none_of(
                    runningOwners.begin(), runningOwners.end(),
                    [&](const std::string& known) { return equalIgnoringCase(known, name); })) {
                runningOwners.push_back(name);
            }
        }
    }

    use.installation = facts.isApplication ? std::nullopt : HomeInstallation::at(path, facts.home);
    if (use.installation && use.installation->inUse(shared.runningNames) &&
        std::find(runningOwners.begin(), runningOwners.end(), *use.installation->usedBy) ==
            runningOwners.end()) {
        runningOwners.push_back(*use.installation->usedBy);
    }

    // Depends on the opening words of the risk text: if that sentence is reworded where it is
    // made, this flag stays false.
    use.shared =
        std::any_of(proposal.risks.begin(), proposal.risks.end(), [](const std::string& risk) {
            return risk.starts_with("Shared with other software");
        });
    const ProcessActivityProvider& activity = planner_.activity();
    // For an item that needs its project the parent is tested: with "/p/build", a process working
    // anywhere in "/p" counts, as it may need the output again.
    use.workedIn = activity.isWorkedIn(facts.needsProject ? parentFolder(path) : path,
                                       shared.workingDirectories);
    // Programs started from inside the folder count as well, even if their working directory is
    // elsewhere. This looks at the item itself and not at its parent.
    if (!use.workedIn && facts.isFolder) {
        use.workedIn = activity.isRunFrom(path, shared.executables);
    }
    return use;
}

ModelCandidateList::Administration ModelCandidateList::administrationOf(const Facts& facts,
                                                                        Shared& shared) const {
    const std::string& path = facts.entry.item.path;
    Administration administration;
    administration.insideHome = PathUtil::isSameOrInside(path, facts.home);
    const bool insideHome = administration.insideHome;
    // The request may supply its own lookup; otherwise the file system is asked.
    const auto owner = facts.request.ownerUID ? facts.request.ownerUID(path) : lstatOwner(path);
    bool& foreign = administration.foreign;
    // An unknown owner is judged by place: outside the home the item is assumed to need the
    // administrator, inside it is not.
    if (!owner) {
        foreign = !insideHome;
    } else if (insideHome) {
        // Inside the home the owner does not matter, so a file there with another user id is not
        // foreign either.
        foreign = false;
    } else if (*owner != shared.realUID) {
        foreign = true;
    } else {
        // The owner of a temporary entry removes it without the administrator.
        foreign = !facts.isApplication && !isSystemJunkArea(path, planner_.rules()) &&
                  !facts.inTemporaryFolder;
    }

    // Asked for items inside the home too. `guardReason` uses the refusal itself only outside the
    // home, but the two values derived from it are passed to the guard in either case.
    administration.removal = shared.removals->validate(path);
    administration.adminRemovable =
        std::holds_alternative<SystemData::Area>(administration.removal);
    // The guard distinguishes only two kinds of refusal, so all except `protectedBySystem` are
    // merged into `other`.
    if (const auto* refusal = std::get_if<SystemData::Refusal>(&administration.removal)) {
        administration.adminRefusal =
            refusal->refusalCase() == SystemData::Refusal::Case::protectedBySystem
                ? CleanupGuard::AdminRefusal::protectedBySystem
                : CleanupGuard::AdminRefusal::other;
    }
    return administration;
}

// The kind of the entry gives a first reason, and a guard for an installation or a project may
// then replace it. Nullopt means that nothing here speaks against selecting the item in advance.
std::optional<std::string> ModelCandidateList::offerOnlyReason(const Facts& facts, const Use& use,
                                                               bool insideHome) const {
    const IndexedItem& item = facts.entry.item;
    std::optional<std::string> offerOnly;
    switch (facts.entry.kind) {
    case CandidateKind::userData:
        offerOnly = userDataReason;
        break;
    case CandidateKind::application:
        offerOnly = applicationReason;
        break;
    case CandidateKind::junk:
    case CandidateKind::systemData:
        // In the home or a junk area only a recent change matters: an item modified 47 hours ago
        // counts as 1 day and gets the reason, one modified 48 hours ago does not. Anywhere else
        // the place alone is reason enough.
        if (insideHome || isSystemJunkArea(item.path, planner_.rules())) {
            if (wholeDaysSince(item.modified, facts.request.now) < 2) {
                offerOnly = recentReason;
            }
        } else {
            offerOnly = outsideReason;
        }
        break;
    }
    // An item that belongs to an installation is not tested as part of a project, even when the
    // installation offers no reason of its own.
    if (use.installation) {
        if (auto installed =
                HomeInstallation::guardFor(item.path, facts.home, facts.classification)) {
            offerOnly = std::move(installed);
        }
    } else if (auto project =
                   facts.isApplication
                       ? std::nullopt
                       : ProjectSources::guardFor(item.path, facts.home, facts.classification)) {
        offerOnly = std::move(project);
    }
    return offerOnly;
}

// Works in stages: the general guard, the system's refusal, protected contents of a folder, and
// last the rights of another account. The later stages first check that the reason found so far is
// not already a stronger one, so they replace a mild reason but do not hide a firm one.
std::optional<std::string>
ModelCandidateList::guardReason(const Facts& facts, const CleanupProposal& proposal, const Use& use,
                                const Administration& administration, const Shared& shared) const {
    const IndexedItem& item = facts.entry.item;
    const std::string& path = item.path;
    const ModelCandidateRequest& request = facts.request;
    // The guard names the applications, as the person knows them, not their processes.
    std::vector<std::string> ownersShown;
    for (const std::string& name : use.runningOwners) {
        // A program the rule names is its owner's, under the owner's name where no
        // application is known for it.
        const auto& busy = facts.classification.busyProcesses;
        // A process that the rule names can be shown under the rule's owner name. Other processes
        // get no such name, as nothing links them to that owner.
        const bool named = std::any_of(busy.begin(), busy.end(), [&](const std::string& program) {
            return equalIgnoringCase(program, name);
        });
        const std::optional<std::string> owner =
            named ? facts.classification.ownerName : std::nullopt;
        // Without a graph there are no applications to search, so the owner's name is used, or the
        // process name when there is none.
        std::string shown = request.graph != nullptr
                                ? applicationNameOfProgram(request.graph->apps, name, owner)
                                : owner.value_or(name);
        // Two processes can lead to the same application, which should be named once.
        if (std::find(ownersShown.begin(), ownersShown.end(), shown) == ownersShown.end()) {
            ownersShown.push_back(std::move(shown));
        }
    }
    // An item with any one of the three flags dataless, denied or incomplete is passed as
    // unreadable, because the index did not see all of it.
    std::optional<std::string> guard = CleanupGuard::reason(CleanupGuard::Input{
        .path = path,
        .home = facts.home,
        .classification = facts.classification,
        .ownerInstalled = proposal.ownerInstalled,
        .ownerName = proposal.ownerName,
        .shared = use.shared,
        .runningOwners = ownersShown,
        .workedIn = use.workedIn,
        .unreadable = item.flags.contains(ItemFlags::dataless) ||
                      item.flags.contains(ItemFlags::denied) ||
                      item.flags.contains(ItemFlags::incomplete),
        .insideAllowedRoots = true,
        .offerOnlyReason = offerOnlyReason(facts, use, administration.insideHome),
        .needsAdmin = administration.foreign,
        .adminRemovable = administration.adminRemovable,
        .adminRefusal = administration.adminRefusal,
        .isApplication = facts.isApplication,
        .usersWork = usersWork(facts, proposal),
        .isFile = !facts.isFolder,
    });

    // What the system's removal refuses (package state, a package's own folder) is not
    // removable for anyone, the administrator included.
    if (!administration.insideHome && !facts.isApplication &&
        !CleanupGuard::neverRemovable(guard)) {
        // A refusal because the item is missing is passed over: it says nothing about whether the
        // item may be removed, so the guard found above stands.
        if (const auto* refused = std::get_if<SystemData::Refusal>(&administration.removal);
            refused != nullptr && refused->refusalCase() != SystemData::Refusal::Case::missing) {
            guard = SystemData::refusedReason(*refused);
        }
    }

    // A folder that holds something never removed: only what is beside it may go.
    if (item.kind == ItemKind::directory && !facts.isApplication &&
        !CleanupGuard::blocksRemoval(guard)) {
        const auto holds = [](const std::string& description) {
            return "Holds " + description +
                   ", which Kestrin never removes: only the other items inside can be removed.";
        };
        // The first match wins: protected contents, then credentials, then a git working copy.
        // Both searches have a bound on the folders they visit, which keeps a very large tree from
        // stalling the list.
        if (const auto inside =
                planner_.rules().protectedInside(path, false, 4, bounds_.protectedInsideFolders)) {
            guard = holds(*inside);
        } else if (const auto credentials =
                       administration.insideHome || facts.inTemporaryFolder
                           ? shared.credentials->firstInside(
                                 path, CredentialSearch::Bounds{.folders =
                                                                    bounds_.protectedInsideFolders})
                           : std::nullopt) {
            // Whatever the folder is: a cache holds a deploy key as well as a settings
            // folder does.
            guard = holds(planner_.rules().credentialsTitle() + " (" +
                          PathUtil::abbreviate(*credentials, facts.home) + ")");
        } else if (!facts.rule) {
            // The closing slash keeps "/h/ab" from matching the folder "/h/a", and leaves out a
            // repository that is the folder itself. In the sorted list "/h/a", "/h/a/x", "/h/ab"
            // the prefix "/h/a/" leads to "/h/a/x"; if that first entry does not start with the
            // prefix, no other does.
            const std::string prefix = path + "/";
            const auto found =
                std::lower_bound(shared.repositories.begin(), shared.repositories.end(), prefix);
            if (found != shared.repositories.end() && found->starts_with(prefix)) {
                guard =
                    holds("a git working copy (" + PathUtil::abbreviate(*found, facts.home) + ")");
            }
        }
    }

    // Root acting on another account's home: what the account owns is left for it.
    if (shared.anotherAccounts && !CleanupGuard::blocksRemoval(guard)) {
        // Nullopt leaves the guard as it is, so only items that the other account owns are held
        // back.
        if (const auto owner = shared.anotherAccounts->ownerOf(path)) {
            guard = AnotherAccountsHome::guard(*owner);
        }
    }
    return guard;
}

// Nullopt can mean that nobody looked, and not only that nothing was found. An unknown
// `ownerInstalled` does not equal true, so such an item is examined only if it has no specific
// rule and its category is one that is never deleted automatically.
std::optional<UserDocuments::Work>
ModelCandidateList::usersWork(const Facts& facts, const CleanupProposal& proposal) const {
    const std::string& path = facts.entry.item.path;
    // Only the guards of applications' data places name it, so only those are read.
    const bool asked = !facts.isApplication &&
                       (proposal.ownerInstalled == true ||
                        (!facts.rule && isNeverAutoDeletable(facts.classification.category)));
    if (!asked) {
        return std::nullopt;
    }
    return UserDocuments::heldBy(path, facts.isFolder, bounds_.documentEntries);
}

// Gives exactly one sentence, from the strongest statement to the weakest; the first condition
// that fits decides.
std::string ModelCandidateList::ownerSignal(const Facts& facts,
                                            const CleanupProposal& proposal) const {
    const Entry& entry = facts.entry;
    const IndexedItem& item = entry.item;
    const ModelCandidateRequest& request = facts.request;
    const std::string ownerText =
        proposal.ownerName.value_or(proposal.ownerBundleID.value_or(item.name));
    if (proposal.isOrphanCandidate) {
        return "no installed app matches " + proposal.ownerBundleID.value_or(item.name);
    }
    // An absent optional equals neither true nor false, so an unknown owner passes both tests and
    // reaches the weaker clues below.
    if (proposal.ownerInstalled == true) {
        return "owner app is installed: " + ownerText;
    }
    if (proposal.ownerInstalled == false) {
        return "owner app is not installed: " + ownerText;
    }
    // Recognises these places by the wording of the location, so a change to that text must be
    // made here as well.
    if (entry.location && (entry.location->find("home directory") != std::string::npos ||
                           *entry.location == "under ~/.cache")) {
        std::string command = item.name;
        // Tool folders often carry a leading dot: ".Cargo" becomes "cargo", which is then looked
        // up among the known commands. A name made of dots alone becomes empty.
        command.erase(0, command.find_first_not_of('.'));
        command = lowercased(command);
        return request.commands.contains(command) ? "command-line tool " + command + " is installed"
                                                  : "no command named " + command + " is installed";
    }
    if (const auto resembled = request.graph != nullptr
                                   ? resemblingApp(item.name, request.graph->apps)
                                   : std::nullopt) {
        return "name resembles installed app " + *resembled + " (weak link)";
    }
    // The last sentence claims that a comparison was made. Where there was no graph to compare
    // with, or the location is missing or merely cache-like, the answer stays at unknown.
    if (request.graph == nullptr || !entry.location || entry.location->starts_with("cache-like")) {
        return "owner unknown";
    }
    return "no installed app has a similar name or bundle id";
}

// The order and wording matter beyond display: `ItemEvidence::cacheKey` joins the hints as they
// stand, so a reworded or moved signal changes the key under which a verdict is stored.
std::vector<std::string> ModelCandidateList::signalsOf(const Facts& facts,
                                                       const CleanupProposal& proposal,
                                                       const Use& use, bool foreign) const {
    const Entry& entry = facts.entry;
    const IndexedItem& item = entry.item;
    const ModelCandidateRequest& request = facts.request;
    const Classification& classification = facts.classification;
    const bool isApplication = facts.isApplication;
    const auto& runningOwners = use.runningOwners;
    // Revisions below 2 leave out the application's age phrase, the modification age and the
    // system component signal, which keeps their hints as they were.
    const int revision = EvidenceRevision::current();
    std::vector<std::string> signals;
    if (entry.location) {
        signals.push_back(*entry.location);
    }
    if (isApplication) {
        const auto used = request.appLastUsed.find(item.path);
        if (used == request.appLastUsed.end()) {
            signals.push_back("no record of when it was last opened");
        } else {
            const int days = clampedDays(used->second, request.now);
            signals.push_back("last opened about " + std::to_string(days) + " days ago");
            if (revision >= 2) {
                signals.push_back(agePhrase(days, "last opened"));
            }
        }
    } else if (entry.kind == CandidateKind::userData && !facts.isFolder) {
        if (const auto extension = NameShapes::lowerCaseExtension(item.name)) {
            if (const auto kind = NameShapes::fileKind(*extension)) {
                signals.push_back(*kind);
            }
        }
    }
    // Two layers of optional: no outer value means that the load record does not apply and nothing
    // is said, while an outer value without a date means that the model was never loaded.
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
    if (facts.rule) {
        signals.push_back("matches built-in rule " + *facts.rule + ": " + classification.title);
    }
    // User data and applications get no owner sentence, as the question of a leftover from a
    // removed program is put only for junk and system data.
    if (entry.kind == CandidateKind::junk || entry.kind == CandidateKind::systemData) {
        signals.push_back(ownerSignal(facts, proposal));
    }
    if (use.shared) {
        signals.push_back("shared by more than one app");
    }
    if (use.workedIn) {
        signals.push_back("a running process is working in this folder or its project");
    }
    if (!runningOwners.empty()) {
        signals.push_back(isApplication ? "the application is running now"
                                        : "owner is running now");
    }
    // Names that the planner reported but `useOf` discarded. If the proposal lists "node" and
    // nothing ties it to this item, the model learns that it runs elsewhere.
    std::vector<std::string> elsewhere;
    for (const std::string& name : proposal.inUseBy) {
        if (std::find(runningOwners.begin(), runningOwners.end(), name) == runningOwners.end()) {
            elsewhere.push_back(name);
        }
    }
    // Left out when a process works in the folder, because the sentence would contradict the
    // signal given above.
    if (!elsewhere.empty() && !use.workedIn) {
        signals.push_back("a process named " + joined(elsewhere, ", ") +
                          " is running, but not in this folder");
    }
    if (foreign) {
        signals.push_back("owned by the system or another user");
    }
    if (revision >= 2) {
        if (!isApplication) {
            signals.push_back(agePhrase(clampedDays(item.modified, request.now), "modified"));
        }
        const std::string lowerName = lowercased(item.name);
        if (lowerName.starts_with("com.apple.") || classification.ruleID == "mac.apple-caches" ||
            appleServiceNames().contains(lowerName)) {
            signals.push_back("system component");
        }
    }
    if (facts.rule) {
        // At most the first three pieces of evidence are looked at. One of kind "rule" uses up its
        // turn without adding text, since the matching rule has already been named.
        const std::size_t count = std::min<std::size_t>(classification.evidence.size(), 3);
        for (std::size_t i = 0; i < count; ++i) {
            const Evidence& evidence = classification.evidence[i];
            if (evidence.kind == "rule") {
                continue;
            }
            // Shortened before the comparison, so two long details with the same beginning appear
            // only once.
            const std::string detail = UnicodeText::prefix(evidence.detail, 110);
            if (std::find(signals.begin(), signals.end(), detail) == signals.end()) {
                signals.push_back(detail);
            }
        }
    }
    return signals;
}

std::vector<std::string> ModelCandidateList::childNames(const Facts& facts) const {
    const Entry& entry = facts.entry;
    // Relies on the order of the enumerators: with a specific rule, categories declared after
    // `installer` list no children. Moving an enumerator across that point changes which names
    // reach the model.
    const bool noChildren = facts.rule && facts.classification.category > DataCategory::installer;
    std::vector<std::string> children;
    if ((entry.kind == CandidateKind::junk || entry.kind == CandidateKind::systemData) &&
        facts.isFolder && !noChildren) {
        // If the index fails, the item goes on without child names instead of being lost, and a
        // partly filled list is discarded.
        try {
            for (const IndexedItem& child : planner_.index().children(
                     entry.item.id, ItemSort::allocated, bounds_.childrenPerCandidate, 0)) {
                children.push_back(UnicodeText::prefix(child.name, 48));
            }
        } catch (const std::exception&) {
            children.clear();
        }
    }
    return children;
}

// Empty unless the request asks for probing, so without that flag this method opens no file.
ModelCandidateList::Content ModelCandidateList::contentOf(const Facts& facts) const {
    const IndexedItem& item = facts.entry.item;
    const ModelCandidateRequest& request = facts.request;
    Content found;
    if (!request.probeContent || facts.isApplication) {
        return found;
    }
    if (facts.isFolder) {
        if (const auto summary =
                ContentProbe::folderSummary(item.path, bounds_.summaryEntries, request.now)) {
            found.content = summary->text();
        }
    } else {
        // The kind is given even for a file that may hold a secret; only the quoted text depends
        // on the test below.
        found.content = ContentProbe::fileKind(item.path);
        // A file that may hold a secret is never quoted.
        if (!mayHoldSecret(item.name, facts.classification.category)) {
            found.sample = ContentProbe::textSample(item.path, bounds_.sampleLength);
        }
    }
    return found;
}

// The limit and the order by size cover only the candidates of `modelCandidates`. What the other
// sources find is appended behind them, so the result can be longer than the limit and is not
// sorted as a whole.
std::vector<ModelCandidate>
ModelCandidateList::withExtraSources(const ModelCandidateRequest& request,
                                     const ExtraCandidateRequest& extra) const {
    // Declared before the sources and kept to the end of the method, because the request's copy
    // and `ExtraCandidateSources` hold its address. One checker for both parts lets them use the
    // same state; the caller's request is left unchanged.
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
    // Attachments are looked for only on request, unlike the other sources, which run each time
    // with whatever input they were given.
    if (extra.includeAttachments) {
        append(sources.attachmentCandidates(extra.attachmentStores, request.now));
    }
    append(
        sources.duplicateCandidates(extra.duplicateGroups, request.snapshotsPresent, request.now));
    return candidates;
}

} // namespace orvane
