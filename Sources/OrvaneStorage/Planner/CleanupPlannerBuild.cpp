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
    std::vector<std::string> risks;
    std::vector<std::string> dependencies;
    judgeDownloadedAppImage(item, classification, graph);

    // 1. What the rule itself says of the owner.
    std::optional<std::string> ownerID;
    if (!classification.ownerBundleIDs.empty()) {
        ownerID = classification.ownerBundleIDs.front();
    }
    std::optional<std::string> ownerName = classification.ownerName;
    bool attributed = classification.ownerName || !classification.ownerBundleIDs.empty();
    if (!attributed && classification.ruleID) {
        const auto rule = rules_->rule(*classification.ruleID);
        attributed = rule && !rule->requiresSibling.empty();
    }
    std::set<std::string> claimedIDs;
    for (const std::string& id : classification.ownerBundleIDs) {
        claimedIDs.insert(lowercased(id));
    }
    std::optional<bool> ownerInstalled;
    bool orphan = false;
    bool shared = false;

    // 2. What the application inventory says.
    if (graph != nullptr) {
        if (!classification.ownerBundleIDs.empty()) {
            ownerInstalled = std::any_of(
                classification.ownerBundleIDs.begin(), classification.ownerBundleIDs.end(),
                [&](const std::string& id) { return graph->app(id) != nullptr; });
        }
        bool checkNotInstalled = true;
        const std::vector<OwnerMatch> matches = graph->owners(item.path);
        if (!matches.empty()) {
            const OwnerMatch& first = matches.front();
            for (const OwnerMatch& match : matches) {
                claimedIDs.insert(lowercased(match.bundleID));
            }
            shared = std::any_of(matches.begin(), matches.end(), [&](const OwnerMatch& m) {
                return m.shared || m.bundleID != first.bundleID;
            });
            append(classification.evidence, first.evidence);
            if (!ownerName) {
                ownerName = first.appName;
            }
            if (!ownerID) {
                ownerID = first.bundleID;
            }
            if (shared) {
                std::vector<std::string> others;
                for (const OwnerMatch& match : matches) {
                    if (match.appName != first.appName) {
                        others.push_back(match.appName);
                    }
                }
                risks.push_back("Shared with other software (" + joined(others, ", ") + ").");
                classification.risk = std::max(classification.risk, RiskLevel::high);
            } else if (first.confidence == Confidence::high) {
                ownerInstalled = true;
                attributed = true;
                if (classification.confidence == Confidence::medium &&
                    (classification.ruleID == "mac.user-caches" ||
                     classification.ruleID == "mac.container-caches")) {
                    classification.confidence = Confidence::high;
                }
                checkNotInstalled = false;
            }
        } else if (std::optional<OrphanCandidate> left = graph->orphan(item.path)) {
            append(classification.evidence, left->evidence);
            classification.risk = std::max(classification.risk, RiskLevel::medium);
            if (!ownerID) {
                ownerID = left->presumedBundleID;
            }
            risks.emplace_back(leftBehindSentence);
            orphan = true;
            ownerInstalled = false;
            checkNotInstalled = false;
        }
        if (checkNotInstalled && ownerInstalled == false &&
            !classification.ownerBundleIDs.empty() &&
            comesAfterInstaller(classification.category)) {
            risks.push_back(ownerName.value_or("The owning app") +
                            " does not appear to be installed; this may be the only copy of "
                            "its data.");
        }
    }

    // 3. What runs from it.
    std::set<std::string> inUse;
    for (const std::string& id : claimedIDs) {
        if (!runningIDs.contains(id)) {
            continue;
        }
        const InstalledApp* app = graph != nullptr ? graph->app(id) : nullptr;
        inUse.insert(app != nullptr ? app->name : id);
    }
    // The sentence names what the person knows, the application, not its process ("chrome").
    std::set<std::string> shown = inUse;
    for (const std::string& name : classification.busyProcesses) {
        if (runningNames.contains(lowercased(name))) {
            inUse.insert(name);
            shown.insert(graph != nullptr
                             ? applicationNameOfProgram(graph->apps, name, classification.ownerName)
                             : classification.ownerName.value_or(name));
        }
    }
    std::vector<std::string> inUseBy(inUse.begin(), inUse.end());
    if (!inUseBy.empty()) {
        risks.push_back(
            "In use: " + joined(std::vector<std::string>(shown.begin(), shown.end()), ", ") +
            " is running. Quit it first.");
    }

    // 4, 5. What getting it back costs, and whether it was read completely.
    if (const auto sentence = regenerationSentence(classification.regeneration)) {
        risks.emplace_back(*sentence);
    }
    const bool unreadable =
        item.flags.contains(ItemFlags::denied) || item.flags.contains(ItemFlags::incomplete);
    if (unreadable) {
        risks.emplace_back(unreadableSentence);
    }

    // 6. What it belongs to and what cleans it.
    if (classification.ruleID && std::find(projectFolderRules.begin(), projectFolderRules.end(),
                                           *classification.ruleID) != projectFolderRules.end()) {
        dependencies.push_back(projectSentence(item.path));
    }
    if (classification.nativeCommand) {
        const NativeCommand& command = NativeCommand::of(*classification.nativeCommand);
        dependencies.push_back("Preferred: " + command.title + " (`" + command.commandLine() +
                               "`).");
    } else if (const auto preferred = preferredCommand(classification.ruleID)) {
        dependencies.emplace_back(*preferred);
    }

    // 7. Size: what removing it frees, as the quarantine measures it.
    SizeEstimate size = SizeEstimate::forItem(item, snapshotsPresent);
    if (const auto freed = freedWhereShared(*index_, item); freed && *freed < size.allocated) {
        size.allocated = *freed;
        size.estimatedReclaimable = std::min(size.estimatedReclaimable, *freed);
        size.caveats.emplace_back(sharedFilesCaveat);
    }

    // 8. Pre-selection.
    const bool orphanRoute = orphan && !isUsersOwnData(classification.category) &&
                             classification.risk <= RiskLevel::medium;
    const bool gate =
        (classification.ruleAllowsAutoSelection() && attributed && !orphan) || orphanRoute;
    bool autoSelectable = false;
    if (gate && !shared && inUseBy.empty() && !unreadable &&
        !item.flags.contains(ItemFlags::dataless)) {
        const std::optional<ReinstallCost::Rule> cost = ReinstallCost::rule(item.path);
        if (!cost) {
            autoSelectable = true;
        } else {
            dependencies.push_back(cost->note);
            if (cost->minDays) {
                const Date now = clock_();
                std::optional<int> idle = projects_.daysSinceActive(item.path, now);
                const std::int64_t days = idle ? *idle
                                               : static_cast<std::int64_t>(std::trunc(
                                                     now.secondsSince(item.modified) / 86'400.0));
                autoSelectable = days > 364;
            }
        }
    }

    // 9. Individual confirmation.
    const bool individually = !(orphan && autoSelectable) &&
                              (comesAfterInstaller(classification.category) || orphan ||
                               classification.risk >= RiskLevel::high || !classification.ruleID);

    // 10. The proposal.
    CleanupProposal p;
    p.id = proposalID(item.path, item.inode);
    p.path = item.path;
    p.displayPath = PathUtil::abbreviate(item.path, rules_->home());
    p.title = classification.title;
    p.kind = item.kind;
    p.identity = FileIdentity{.key = {item.dev, item.inode}, .isDirectory = isContainer(item.kind)};
    p.size = std::move(size);
    p.fileCount = item.fileCount;
    p.classification = classification;
    p.ownerBundleID = std::move(ownerID);
    p.ownerName = std::move(ownerName);
    p.ownerInstalled = ownerInstalled;
    p.isOrphanCandidate = orphan;
    p.inUseBy = std::move(inUseBy);
    p.risks = std::move(risks);
    p.dependencies = std::move(dependencies);
    p.autoSelectable = autoSelectable;
    p.requiresIndividualConfirmation = individually;
    p.nativeCommand = classification.nativeCommand;
    p.lastModified = item.modified;
    return p;
}

} // namespace orvane
