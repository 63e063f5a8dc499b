// How one indexed item and its classification become a proposal: ownership, use, the
// sentences the user reads, the size, pre-selection and individual confirmation.
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Joined.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneStorage/Inventory/ProgramApplications.hpp"
#include "OrvaneStorage/NativeCleanup/NativeCommand.hpp"
#include "OrvaneStorage/Planner/CleanupPlanner.hpp"
#include "OrvaneStorage/Planner/DownloadedAppImage.hpp"
#include "OrvaneStorage/Projects/ReinstallCost.hpp"
#include "OrvaneStorage/Quarantine/FreeableBytes.hpp"
#include "Platform/FileDescriptor.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fcntl.h>

namespace orvane {
namespace {

constexpr std::array<std::string_view, 6> projectFolderRules{
    "dev.node-modules",  "dev.python.venv",     "dev.cargo.target",
    "dev.swiftpm.build", "dev.js-build-output", "dev.python.tool-caches"};

constexpr std::string_view leftBehindSentence =
    "Left behind: the app it belongs to is not installed any more. It goes to the "
    "quarantine, so it can be put back if something still needed it.";
constexpr std::string_view unreadableSentence =
    "Could not be read completely; its real size and contents are unknown.";

std::optional<std::string_view> regenerationSentence(RegenerationCost cost) {
    switch (cost) {
    case RegenerationCost::none:
        return std::nullopt;
    case RegenerationCost::rebuild:
        return "Has to be rebuilt or re-indexed the next time it is needed (CPU time).";
    case RegenerationCost::redownload:
        return "Has to be downloaded again when needed (network and time).";
    case RegenerationCost::manual:
        return "Cannot be recreated automatically; you would have to redo the work.";
    case RegenerationCost::impossible:
        return "Cannot be recovered once removed for good.";
    }
    return std::nullopt;
}

bool comesAfterInstaller(DataCategory category) {
    return isNeverAutoDeletable(category);
}

void append(std::vector<Evidence>& to, const std::vector<Evidence>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

constexpr std::string_view installersRule = "mac.downloads-installers";
constexpr std::string_view downloadsRule = "mac.downloads";
// Advice a rule gives in its note where the tool has no cleanup command of ours: the tool's
// own command, which knows what its environments still use.
std::optional<std::string_view> preferredCommand(const std::optional<std::string>& ruleID) {
    if (ruleID == "dev.conda.pkgs") {
        return "Preferred: the package manager's own cleanup (`conda clean --all`), which keeps "
               "what environments still use.";
    }
    return std::nullopt;
}

constexpr std::string_view sharedFilesCaveat =
    "Some of its files also have a name outside it (hard links); their space stays when it "
    "goes, so only what removing it frees is counted.";

// What removing the item frees, where files below it have other names: the index's size
// may count the blocks of one whose other name lies outside, which stay. Nothing when no
// file below it has another name, or the item cannot be measured.
std::optional<std::int64_t> freedWhereShared(const StorageIndex& index, const IndexedItem& item) {
    try {
        if (index.hardLinkNames(item.path).empty()) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto slash = item.path.rfind('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    const std::string parent = slash == 0 ? "/" : item.path.substr(0, slash);
    const platform::FileDescriptor folder(
        ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!folder) {
        return std::nullopt;
    }
    const auto measured = freeableBytes(folder.get(), item.path.substr(slash + 1));
    if (!measured) {
        return std::nullopt;
    }
    // The index counts a file once, at one of its names: at a name outside the item its
    // blocks are already left out, so what is measured as freed is the answer.
    return std::max<std::int64_t>(0, measured->freed);
}

// What the steps below learn of an item on its way to a proposal.
struct Findings {
    std::vector<std::string> risks;
    std::vector<std::string> dependencies;
    std::optional<std::string> ownerID;
    std::optional<std::string> ownerName;
    // Whether anything names who made it.
    bool attributed = false;
    // The owners' identifiers, lower-cased.
    std::set<std::string> claimedIDs;
    std::optional<bool> ownerInstalled;
    bool orphan = false;
    bool shared = false;
    std::vector<std::string> inUseBy;
    bool unreadable = false;
    bool autoSelectable = false;
};

// 1. What the rule itself says of the owner: the first of its identifiers, its name, and
// whether it is attributed at all (a rule that wants a sibling knows whose item it is).
Findings ownerByRule(const Classification& classification, const RuleEngine& rules) {
    Findings found;
    if (!classification.ownerBundleIDs.empty()) {
        found.ownerID = classification.ownerBundleIDs.front();
    }
    found.ownerName = classification.ownerName;
    found.attributed = classification.ownerName || !classification.ownerBundleIDs.empty();
    if (!found.attributed && classification.ruleID) {
        const auto rule = rules.rule(*classification.ruleID);
        found.attributed = rule && !rule->requiresSibling.empty();
    }
    for (const std::string& id : classification.ownerBundleIDs) {
        found.claimedIDs.insert(lowercased(id));
    }
    return found;
}

// 2a. The applications that claim the path: their evidence, the first as the owner; shared
// with others it is a high risk, claimed surely by one its owner is installed. Whether the
// caller should still warn of an owner not installed.
bool noteClaimingOwners(const std::vector<OwnerMatch>& matches, Classification& classification,
                        Findings& found) {
    const OwnerMatch& first = matches.front();
    for (const OwnerMatch& match : matches) {
        found.claimedIDs.insert(lowercased(match.bundleID));
    }
    found.shared = std::any_of(matches.begin(), matches.end(), [&](const OwnerMatch& m) {
        return m.shared || m.bundleID != first.bundleID;
    });
    append(classification.evidence, first.evidence);
    if (!found.ownerName) {
        found.ownerName = first.appName;
    }
    if (!found.ownerID) {
        found.ownerID = first.bundleID;
    }
    if (found.shared) {
        std::vector<std::string> others;
        for (const OwnerMatch& match : matches) {
            if (match.appName != first.appName) {
                others.push_back(match.appName);
            }
        }
        found.risks.push_back("Shared with other software (" + joined(others, ", ") + ").");
        classification.risk = std::max(classification.risk, RiskLevel::high);
        return true;
    }
    if (first.confidence != Confidence::high) {
        return true;
    }
    found.ownerInstalled = true;
    found.attributed = true;
    if (classification.confidence == Confidence::medium &&
        (classification.ruleID == "mac.user-caches" ||
         classification.ruleID == "mac.container-caches")) {
        classification.confidence = Confidence::high;
    }
    return false;
}

// 2b. What an application removed left behind: at least a medium risk, its presumed owner.
void noteLeftBehind(const OrphanCandidate& left, Classification& classification, Findings& found) {
    append(classification.evidence, left.evidence);
    classification.risk = std::max(classification.risk, RiskLevel::medium);
    if (!found.ownerID) {
        found.ownerID = left.presumedBundleID;
    }
    found.risks.emplace_back(leftBehindSentence);
    found.orphan = true;
    found.ownerInstalled = false;
}

// 2. What the application inventory says: who claims the path or left it behind, and a
// warning where the rule's owner is not installed and this may be its only copy.
void noteInventory(const IndexedItem& item, Classification& classification,
                   const OwnershipGraph& graph, Findings& found) {
    if (!classification.ownerBundleIDs.empty()) {
        found.ownerInstalled =
            std::any_of(classification.ownerBundleIDs.begin(), classification.ownerBundleIDs.end(),
                        [&](const std::string& id) { return graph.app(id) != nullptr; });
    }
    bool checkNotInstalled = true;
    const std::vector<OwnerMatch> matches = graph.owners(item.path);
    if (!matches.empty()) {
        checkNotInstalled = noteClaimingOwners(matches, classification, found);
    } else if (std::optional<OrphanCandidate> left = graph.orphan(item.path)) {
        noteLeftBehind(*left, classification, found);
        checkNotInstalled = false;
    }
    if (checkNotInstalled && found.ownerInstalled == false &&
        !classification.ownerBundleIDs.empty() && comesAfterInstaller(classification.category)) {
        found.risks.push_back(found.ownerName.value_or("The owning app") +
                              " does not appear to be installed; this may be the only copy of "
                              "its data.");
    }
}

// 3. What runs from it: the running owners and busy processes, told by the applications'
// names, which the person knows, rather than their processes' ("chrome").
void noteRunning(const Classification& classification, const OwnershipGraph* graph,
                 const std::set<std::string>& runningNames, const std::set<std::string>& runningIDs,
                 Findings& found) {
    std::set<std::string> inUse;
    for (const std::string& id : found.claimedIDs) {
        if (!runningIDs.contains(id)) {
            continue;
        }
        const InstalledApp* app = graph != nullptr ? graph->app(id) : nullptr;
        inUse.insert(app != nullptr ? app->name : id);
    }
    std::set<std::string> shown = inUse;
    for (const std::string& name : classification.busyProcesses) {
        if (runningNames.contains(lowercased(name))) {
            inUse.insert(name);
            shown.insert(graph != nullptr
                             ? applicationNameOfProgram(graph->apps, name, classification.ownerName)
                             : classification.ownerName.value_or(name));
        }
    }
    found.inUseBy.assign(inUse.begin(), inUse.end());
    if (!found.inUseBy.empty()) {
        found.risks.push_back(
            "In use: " + joined(std::vector<std::string>(shown.begin(), shown.end()), ", ") +
            " is running. Quit it first.");
    }
}

// 4, 5. What getting it back costs, and whether it was read completely.
void noteCostAndReadability(const IndexedItem& item, const Classification& classification,
                            Findings& found) {
    if (const auto sentence = regenerationSentence(classification.regeneration)) {
        found.risks.emplace_back(*sentence);
    }
    found.unreadable =
        item.flags.contains(ItemFlags::denied) || item.flags.contains(ItemFlags::incomplete);
    if (found.unreadable) {
        found.risks.emplace_back(unreadableSentence);
    }
}

bool isProjectFolder(const Classification& classification) {
    return classification.ruleID && std::find(projectFolderRules.begin(), projectFolderRules.end(),
                                              *classification.ruleID) != projectFolderRules.end();
}

// 6. What it belongs to (`projectNote`, for a project's folder) and what cleans it.
void noteWhatCleansIt(const Classification& classification,
                      const std::optional<std::string>& projectNote, Findings& found) {
    if (projectNote) {
        found.dependencies.push_back(*projectNote);
    }
    if (classification.nativeCommand) {
        const NativeCommand& command = NativeCommand::of(*classification.nativeCommand);
        found.dependencies.push_back("Preferred: " + command.title + " (`" + command.commandLine() +
                                     "`).");
    } else if (const auto preferred = preferredCommand(classification.ruleID)) {
        found.dependencies.emplace_back(*preferred);
    }
}

// 7. Size: what removing it frees, as the quarantine measures it.
SizeEstimate measuredSize(const StorageIndex& index, const IndexedItem& item,
                          bool snapshotsPresent) {
    SizeEstimate size = SizeEstimate::forItem(item, snapshotsPresent);
    if (const auto freed = freedWhereShared(index, item); freed && *freed < size.allocated) {
        size.allocated = *freed;
        size.estimatedReclaimable = std::min(size.estimatedReclaimable, *freed);
        size.caveats.emplace_back(sharedFilesCaveat);
    }
    return size;
}

// 8. Pre-selection: only an attributed item nobody shares, uses or left unread (or one left
// behind at no more than medium risk); one that costs a reinstall only after a year idle,
// with the cost's note among the dependencies.
bool preselected(const IndexedItem& item, const Classification& classification, Findings& found,
                 const Clock& clock, ProjectActivity& projects) {
    const bool orphanRoute = found.orphan && !isUsersOwnData(classification.category) &&
                             classification.risk <= RiskLevel::medium;
    const bool gate =
        (classification.ruleAllowsAutoSelection() && found.attributed && !found.orphan) ||
        orphanRoute;
    if (!gate || found.shared || !found.inUseBy.empty() || found.unreadable ||
        item.flags.contains(ItemFlags::dataless)) {
        return false;
    }
    const std::optional<ReinstallCost::Rule> cost = ReinstallCost::rule(item.path);
    if (!cost) {
        return true;
    }
    found.dependencies.push_back(cost->note);
    if (!cost->minDays) {
        return false;
    }
    const Date now = clock();
    std::optional<int> idle = projects.daysSinceActive(item.path, now);
    const std::int64_t days =
        idle ? *idle
             : static_cast<std::int64_t>(std::trunc(now.secondsSince(item.modified) / 86'400.0));
    return days > 364;
}

// 9. Individual confirmation: what comes after an installer, was left behind (unless
// pre-selected), is high risk or matches no rule.
bool needsIndividualConfirmation(const Classification& classification, const Findings& found) {
    return !(found.orphan && found.autoSelectable) &&
           (comesAfterInstaller(classification.category) || found.orphan ||
            classification.risk >= RiskLevel::high || !classification.ruleID);
}

// 10. The proposal.
CleanupProposal assembled(const IndexedItem& item, const Classification& classification,
                          Findings found, SizeEstimate size, bool individually,
                          const std::string& home) {
    CleanupProposal p;
    p.id = CleanupPlanner::proposalID(item.path, item.inode);
    p.path = item.path;
    p.displayPath = PathUtil::abbreviate(item.path, home);
    p.title = classification.title;
    p.kind = item.kind;
    p.identity = FileIdentity{.key = {item.dev, item.inode}, .isDirectory = isContainer(item.kind)};
    p.size = std::move(size);
    p.fileCount = item.fileCount;
    p.classification = classification;
    p.ownerBundleID = std::move(found.ownerID);
    p.ownerName = std::move(found.ownerName);
    p.ownerInstalled = found.ownerInstalled;
    p.isOrphanCandidate = found.orphan;
    p.inUseBy = std::move(found.inUseBy);
    p.risks = std::move(found.risks);
    p.dependencies = std::move(found.dependencies);
    p.autoSelectable = found.autoSelectable;
    p.requiresIndividualConfirmation = individually;
    p.nativeCommand = classification.nativeCommand;
    p.lastModified = item.modified;
    return p;
}

} // namespace

void CleanupPlanner::judgeDownloadedAppImage(const IndexedItem& item,
                                             Classification& classification,
                                             const OwnershipGraph* graph) const {
    if (classification.ruleID != installersRule || !DownloadedAppImage::isAppImage(item.name)) {
        return;
    }
    const InstalledApp* copy =
        graph != nullptr ? DownloadedAppImage::installedCopy(item.path, graph->apps) : nullptr;
    if (copy != nullptr) {
        classification.evidence.push_back(
            Evidence{"ownership", copy->name + " is installed; this file is what it came from.",
                     std::nullopt});
        return;
    }
    // Without another copy it may be the application itself: the user's own download.
    const std::optional<StorageRule> downloads = rules_->rule(downloadsRule);
    if (!downloads) {
        return;
    }
    classification.category = downloads->category;
    classification.risk = downloads->risk;
    classification.regeneration = downloads->regeneration;
    classification.confidence = downloads->confidence;
    classification.title = downloads->title;
    classification.ruleID = downloads->id;
    classification.evidence = {
        Evidence{"rule",
                 downloads->title + ": matches " + PathUtil::abbreviate(item.path, rules_->home()),
                 downloads->id},
        Evidence{"note",
                 "No other copy of this application is installed: it may be the application "
                 "itself, run from here.",
                 std::nullopt}};
}

std::string CleanupPlanner::projectSentence(const std::string& itemPath) const {
    const std::string project = PathUtil::parent(itemPath).value_or("/");
    std::string sentence = "Belongs to project " + PathUtil::abbreviate(project, rules_->home());
    std::optional<IndexedItem> row;
    try {
        row = index_->item(project);
    } catch (const std::exception&) {
        // A failed lookup only leaves the date out.
    }
    if (row) {
        sentence += ", last modified " + row->modified.iso8601().substr(0, 10);
    }
    return sentence;
}

std::optional<CleanupProposal>
CleanupPlanner::build(const IndexedItem& item, Classification& classification,
                      const OwnershipGraph* graph, const std::set<std::string>& runningNames,
                      const std::set<std::string>& runningIDs, bool snapshotsPresent) const {
    judgeDownloadedAppImage(item, classification, graph);
    Findings found = ownerByRule(classification, *rules_);
    if (graph != nullptr) {
        noteInventory(item, classification, *graph, found);
    }
    noteRunning(classification, graph, runningNames, runningIDs, found);
    noteCostAndReadability(item, classification, found);
    noteWhatCleansIt(classification,
                     isProjectFolder(classification) ? std::optional(projectSentence(item.path))
                                                     : std::nullopt,
                     found);
    SizeEstimate size = measuredSize(*index_, item, snapshotsPresent);
    found.autoSelectable = preselected(item, classification, found, clock_, projects_);
    const bool individually = needsIndividualConfirmation(classification, found);
    return assembled(item, classification, std::move(found), std::move(size), individually,
                     rules_->home());
}

} // namespace orvane
