#include "OrvaneStorage/Safety/SafetyValidator.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"
#include "OrvaneStorage/Content/UserDocuments.hpp"
#include "OrvaneStorage/Guard/CleanupGuard.hpp"
#include "OrvaneStorage/Guard/HomeInstallation.hpp"
#include "OrvaneStorage/Guard/ProjectSources.hpp"
#include "OrvaneStorage/Guard/VirtualMachineDefinitions.hpp"
#include "OrvaneStorage/Inventory/ProgramApplications.hpp"
#include "OrvaneStorage/Planner/CleanupLocations.hpp"
#include "OrvaneStorage/Rules/CredentialSearch.hpp"
#include "OrvaneStorage/Safety/CanonicalText.hpp"
#include "OrvaneStorage/Safety/OpenFiles.hpp"
#include "OrvaneStorage/Safety/VolumeTrash.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "Platform/AsciiCase.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

Refusal refusal(RefusalCode code, std::string message) {
    return Refusal{code, std::move(message)};
}

constexpr const char* workedInReason = "a process working in this folder";
constexpr const char* runFromReason = "a program running from this folder";

} // namespace

SafetyValidator::SafetyValidator(std::shared_ptr<const RuleEngine> rules, SafetyPolicy policy,
                                 std::shared_ptr<const ProcessActivityProvider> activity,
                                 Services services)
    : rules_(std::move(rules)), policy_(std::move(policy)), activity_(std::move(activity)),
      services_(std::move(services)), fs_(services_.calls) {
    if (!services_.systemRefusal) {
        services_.systemRefusal = systemRefusals("");
    }
    const platform::PlaceMap places = platform::PlaceMap::forHome(policy_.home());
    for (const char* location : {"/Library/Caches", "/Library/Logs", "/private/var/log"}) {
        systemLocations_.emplace_back(location);
        for (std::string& place : places.linuxPlaces(location)) {
            systemLocations_.push_back(std::move(place));
        }
    }
    anotherAccounts_ = AnotherAccountsHome::of(policy_.home());
    temporaryRoots_.emplace_back("/private/var/folders");
    for (std::string& place : places.linuxPlaces("/private/var/folders")) {
        temporaryRoots_.push_back(std::move(place));
    }
}

SafetyValidator::SystemRefusal SafetyValidator::systemRefusals(std::string root) {
    struct Checker {
        explicit Checker(const std::string& root) : removals(root) {}
        std::mutex lock;
        SystemData::RemovalChecker removals;
    };
    auto checker = std::make_shared<Checker>(root);
    return
        [checker, root = std::move(root)](const std::string& path) -> std::optional<std::string> {
            if (!root.empty() && !path.starts_with(root + "/")) {
                return std::nullopt;
            }
            const std::lock_guard guard(checker->lock);
            const auto refused = checker->removals.refusal(path.substr(root.size()));
            using Case = SystemData::Refusal::Case;
            if (refused && (refused->refusalCase() == Case::managedBySystem ||
                            refused->refusalCase() == Case::ownedByPackage ||
                            refused->refusalCase() == Case::protectedName)) {
                return refused->description();
            }
            return std::nullopt;
        };
}

bool SafetyValidator::inSystemLocation(const std::string& path) const {
    for (const std::string& location : systemLocations_) {
        if (SafetyPolicy::isSameOrInside(path, location)) {
            return true;
        }
    }
    for (const std::string& root : temporaryRoots_) {
        if (CanonicalText::hasPrefix(path, root + "/")) {
            return true;
        }
    }
    return false;
}

// The rules' verdict on the item as it is now, weighed with the model's approval and the
// outside hint.
struct SafetyValidator::RuleVerdict {
    Classification classification;
    // The rule that decided, unless it only named a generic location.
    std::optional<std::string> decidingRule;
    bool modelApproved = false;
    RiskLevel risk = RiskLevel::safe;
};

// What the ownership graph knows of the item's owners.
struct SafetyValidator::OwnerFacts {
    std::set<std::string> owners;
    // What a refusal calls each owner: the application's name where one is known.
    std::map<std::string, std::string> ownerNames;
    std::optional<bool> ownerInstalled;
    std::optional<std::string> ownerName;
    bool isApplication = false;
    bool isOrphan = false;
    bool shared = false;
};

SafetyValidator::Result SafetyValidator::validate(const ActionTarget& target) const {
    const std::string& path = target.path;

    // 1. The path alone.
    if (auto refused = pathRefusal(path)) {
        return *refused;
    }

    // 2 to 6. The way to the item and the item itself, as reviewed.
    const auto examined = examinedItem(target);
    if (const auto* refused = std::get_if<Refusal>(&examined)) {
        return *refused;
    }
    const bool isDirectory = std::get<SafeFS::Examined>(examined).identity.isDirectory;

    // Root acting on another account's home: what that account owns would go into root's
    // own quarantine, out of its owner's sight, so it is left for its owner to remove.
    if (anotherAccounts_) {
        if (const auto owner = anotherAccounts_->ownerOf(path)) {
            return refusal(RefusalCode::outsideAllowedRoots, AnotherAccountsHome::refusal(*owner));
        }
    }

    // 7. The verdict of the rules now, and the first risk.
    const RuleVerdict verdict = ruleVerdict(target, isDirectory);

    // 8. Ownership.
    const OwnerFacts owners = ownerFacts(path, verdict.classification);
    RiskLevel risk = verdict.risk;
    if (owners.isOrphan && !verdict.modelApproved) {
        risk = std::max(risk, RiskLevel::medium);
    }
    if (owners.shared) {
        risk = std::max(risk, RiskLevel::high);
    }

    // 9 and 10. Protected by risk, or by something inside.
    if (auto refused = protectionRefusal(path, isDirectory, verdict, owners, risk)) {
        return *refused;
    }

    // 11. In use.
    if (auto refused = useRefusal(path, isDirectory, verdict, owners)) {
        return *refused;
    }

    // 12. Whether the user had to confirm this item on its own.
    if (auto refused = confirmationRefusal(target, verdict, owners, risk)) {
        return *refused;
    }

    // 13. Passed.
    Classification adjusted = verdict.classification;
    adjusted.risk = risk;
    return ValidatedTarget{
        .target = target,
        .classification = std::move(adjusted),
        .effectiveRisk = risk,
        .allocatedSize = target.allocatedSize,
    };
}

std::optional<Refusal> SafetyValidator::pathRefusal(const std::string& path) const {
    // Outside the allowed folders, only what the user discarded on a volume is the user's to
    // empty: the contents of that user's own trash there, as checked now.
    if (auto refused = policy_.pathRefusal(path);
        refused && !(refused->code == RefusalCode::outsideAllowedRoots &&
                     VolumeTrash::holding(path, ::getuid()))) {
        return *refused;
    }
    // Outside the home folder, what the system helper never removes either: the package
    // and service managers' own data, and what an installed package owns.
    if (!SafetyPolicy::isSameOrInside(path, policy_.home())) {
        if (auto kept = services_.systemRefusal(path)) {
            return refusal(RefusalCode::protected_, "Protected: " + *kept + ".");
        }
    }
    return std::nullopt;
}

std::variant<SafeFS::Examined, Refusal>
SafetyValidator::examinedItem(const ActionTarget& target) const {
    // 2. The way to the item, without following links.
    SafeFS::Parent parent;
    try {
        parent = fs_.openParent(target.path);
    } catch (const SafeFS::Failure&) {
        return refusal(RefusalCode::symlinkInPath,
                       "A folder on the way to this item is a symbolic link or no longer exists; "
                       "the item may not be what was reviewed.");
    }

    // 3 to 5. The item itself, as reviewed.
    const std::optional<SafeFS::Examined> item = fs_.identity(parent.fd.get(), parent.name);
    if (!item) {
        return refusal(RefusalCode::missing, "The item no longer exists.");
    }
    if (item->isSymlink) {
        return refusal(RefusalCode::isSymlink, "The item is a symbolic link.");
    }
    if (item->identity != target.identity) {
        return refusal(RefusalCode::identityChanged,
                       "The item at this path is not the one that was reviewed (it was replaced "
                       "since the scan).");
    }

    // 6. Mount point: the item lies on another device than its folder.
    struct stat parentStatus {};
    if (fs_.calls().fstat(parent.fd.get(), &parentStatus) == 0 &&
        static_cast<std::int64_t>(parentStatus.st_dev) != item->identity.key.dev) {
        return refusal(RefusalCode::mountPoint, "This is a mount point of another volume.");
    }
    return *item;
}

SafetyValidator::RuleVerdict SafetyValidator::ruleVerdict(const ActionTarget& target,
                                                          bool isDirectory) const {
    RuleVerdict verdict;
    verdict.classification = rules_->classify(target.path, isDirectory);
    const Classification& classification = verdict.classification;
    verdict.decidingRule = classification.ruleID;
    if (verdict.decidingRule && CleanupLocations::isGenericLocationRule(*verdict.decidingRule)) {
        verdict.decidingRule.reset();
    }
    verdict.modelApproved = target.isModelApproved();
    verdict.risk =
        (!verdict.decidingRule && verdict.modelApproved) ? RiskLevel::safe : classification.risk;
    if (target.externalRiskHint) {
        verdict.risk = std::max(verdict.risk, *target.externalRiskHint);
    }
    // A model's approval never lowers what the rules call protected.
    if (classification.risk == RiskLevel::protected_) {
        verdict.risk = RiskLevel::protected_;
    }
    return verdict;
}

SafetyValidator::OwnerFacts
SafetyValidator::ownerFacts(const std::string& path, const Classification& classification) const {
    OwnerFacts facts;
    auto& owners = facts.owners;
    auto& ownerNames = facts.ownerNames;
    for (const std::string& id : classification.ownerBundleIDs) {
        owners.insert(platform::asciiLowercased(id));
        if (classification.ownerName) {
            ownerNames.emplace(platform::asciiLowercased(id), *classification.ownerName);
        }
    }
    if (!classification.ownerBundleIDs.empty()) {
        facts.ownerInstalled = false;
    }
    facts.ownerName = classification.ownerName;
    if (!services_.ownership) {
        return facts;
    }
    const std::shared_ptr<const OwnershipGraph> graph = services_.ownership();
    if (!graph) {
        return facts;
    }
    for (const InstalledApp& app : graph->apps) {
        if (app.path == path) {
            facts.isApplication = true;
            for (const std::string& id : app.allBundleIDs()) {
                owners.insert(platform::asciiLowercased(id));
                if (!app.name.empty()) {
                    ownerNames.insert_or_assign(platform::asciiLowercased(id), app.name);
                }
            }
            break;
        }
    }
    for (const InstalledApp& app : graph->apps) {
        for (const std::string& id : app.allBundleIDs()) {
            if (!app.name.empty() && owners.contains(platform::asciiLowercased(id))) {
                ownerNames.emplace(platform::asciiLowercased(id), app.name);
            }
        }
    }
    if (!classification.ownerBundleIDs.empty()) {
        facts.ownerInstalled =
            std::any_of(classification.ownerBundleIDs.begin(), classification.ownerBundleIDs.end(),
                        [&](const std::string& id) { return graph->isInstalled(id); });
    }
    if (const auto orphan = graph->orphan(path); orphan && orphan->path == path) {
        facts.isOrphan = true;
    }
    const std::vector<OwnerMatch> matches = graph->owners(path);
    std::set<std::string> distinct;
    for (const OwnerMatch& match : matches) {
        owners.insert(platform::asciiLowercased(match.bundleID));
        if (match.appName != match.bundleID) {
            ownerNames.insert_or_assign(platform::asciiLowercased(match.bundleID), match.appName);
        }
        distinct.insert(match.bundleID);
        facts.shared = facts.shared || match.shared;
    }
    facts.shared = facts.shared || distinct.size() > 1;
    if (!matches.empty() && matches.front().confidence == Confidence::high && !facts.shared) {
        facts.ownerInstalled = true;
        if (!facts.ownerName) {
            facts.ownerName = matches.front().appName;
        }
    }
    return facts;
}

std::optional<Refusal> SafetyValidator::protectionRefusal(const std::string& path, bool isDirectory,
                                                          const RuleVerdict& verdict,
                                                          const OwnerFacts& owners,
                                                          RiskLevel risk) const {
    // 9. Protected by risk.
    if (risk == RiskLevel::protected_) {
        return refusal(RefusalCode::protected_, "Protected: " + verdict.classification.title +
                                                    ". Kestrin never removes this.");
    }

    // A private key or a password file is one by its name, its first bytes or the secrets it
    // sets, wherever it lies and whatever the rules say of its place.
    if (!isDirectory && CredentialSearch(policy_.home()).fileHolds(path)) {
        return refusal(RefusalCode::protected_, "Protected: " + rules_->credentialsTitle() +
                                                    ". Kestrin never removes this.");
    }

    // 10. Something inside that is never removed.
    if (isDirectory) {
        if (auto reason = rules_->protectedInside(
                path, !verdict.decidingRule && !owners.isApplication, 4, 20000)) {
            return refusal(RefusalCode::protected_,
                           "It holds " + *reason +
                               ", which Kestrin never removes. Remove the other items inside it "
                               "one by one.");
        }
        // A password database, a private key or a secret anywhere inside, whatever the
        // folder is: a cache holds a deploy key as well as a settings folder does.
        if (auto found = rules_->credentialsInside(path, 20000)) {
            return refusal(RefusalCode::protected_,
                           "It holds " + *found +
                               ", which Kestrin never removes. Remove the other items inside "
                               "it one by one.");
        }
    }

    // Machines' definitions never go without their disks.
    if (const auto disks = VirtualMachineDefinitions::disksStillThere(path, policy_.home())) {
        return refusal(RefusalCode::protected_, VirtualMachineDefinitions::keptReason(
                                                    PathUtil::abbreviate(*disks, policy_.home())));
    }
    return std::nullopt;
}

std::optional<Refusal> SafetyValidator::useRefusal(const std::string& path, bool isDirectory,
                                                   const RuleVerdict& verdict,
                                                   const OwnerFacts& owners) const {
    const Classification& classification = verdict.classification;
    std::vector<std::string> reasons;
    if (!owners.owners.empty()) {
        const std::set<std::string> running = activity_->runningBundleIDs();
        for (const std::string& owner : owners.owners) {
            if (running.contains(owner)) {
                const auto name = owners.ownerNames.find(owner);
                reasons.push_back(name != owners.ownerNames.end() ? name->second : owner);
            }
        }
    }
    // A running owner already names the application; its programs' names add nothing.
    const bool ownerRunning = !reasons.empty();
    bool needsSibling = false;
    if (verdict.decidingRule) {
        if (const auto rule = rules_->rule(*verdict.decidingRule);
            rule && !rule->requiresSibling.empty()) {
            needsSibling = true;
        }
    }
    const std::string workFolder =
        needsSibling ? PathUtil::parent(path).value_or("/") : std::string(path);
    if (activity_->isWorkedIn(workFolder)) {
        reasons.emplace_back(workedInReason);
    }
    if (isDirectory && activity_->isRunFrom(path)) {
        reasons.emplace_back(runFromReason);
    }
    if (!needsSibling && !ownerRunning && !classification.busyProcesses.empty()) {
        const std::set<std::string> names = activity_->runningProcessNames();
        std::shared_ptr<const OwnershipGraph> graph;
        for (const std::string& name : classification.busyProcesses) {
            if (names.contains(platform::asciiLowercased(name))) {
                // The person knows the application, not its process ("chrome").
                if (!graph && services_.ownership) {
                    graph = services_.ownership();
                }
                reasons.push_back(
                    graph ? applicationNameOfProgram(graph->apps, name, classification.ownerName)
                          : classification.ownerName.value_or(name));
            }
        }
    }
    // A Windows program under Wine holds its prefix's registry and files open.
    if (const auto installation = HomeInstallation::at(path, policy_.home());
        installation && installation->inUse(activity_->runningProcessNames())) {
        reasons.push_back(*installation->usedBy);
    }
    // Whatever the owners say, a running process that holds the item open, works in it or
    // runs from it uses it; its name says more than the generic reasons. A model's folder is
    // used only by what it holds open.
    if (path != policy_.home() && SafetyPolicy::isSameOrInside(path, policy_.home())) {
        const ItemHolders holders = services_.holders ? services_.holders() : ItemHolders::system();
        const auto holding =
            holders.holding(path, classification.category != DataCategory::downloadedModel);
        if (!holding.empty()) {
            const auto graph = services_.ownership ? services_.ownership() : nullptr;
            const auto names =
                ItemHolders::namesOf(holding, graph ? graph->apps : std::vector<InstalledApp>{});
            std::erase_if(reasons, [](const std::string& reason) {
                return reason == workedInReason || reason == runFromReason;
            });
            reasons.insert(reasons.end(), names.begin(), names.end());
        }
    }
    if (classification.category == DataCategory::downloadedModel && !reasons.empty()) {
        const std::set<std::string> open =
            services_.openPaths ? services_.openPaths() : OpenFiles::paths();
        if (!OpenFiles::anyInside(path, open)) {
            std::erase_if(reasons, [](const std::string& reason) {
                return reason == workedInReason || reason == runFromReason;
            });
        }
    }
    if (reasons.empty()) {
        return std::nullopt;
    }
    std::sort(reasons.begin(), reasons.end());
    reasons.erase(std::unique(reasons.begin(), reasons.end()), reasons.end());
    std::string joined;
    for (const std::string& reason : reasons) {
        joined += (joined.empty() ? "" : ", ") + reason;
    }
    return refusal(RefusalCode::inUse, "In use by " + joined + ". Quit it and try again.");
}

std::optional<Refusal> SafetyValidator::confirmationRefusal(const ActionTarget& target,
                                                            const RuleVerdict& verdict,
                                                            const OwnerFacts& owners,
                                                            RiskLevel risk) const {
    const std::string& path = target.path;
    const Classification& classification = verdict.classification;
    const std::optional<std::string> guardReason =
        guardOf(path, target.identity.isDirectory, classification, owners);
    bool needsConfirmation = false;
    if (guardReason || risk > RiskLevel::medium || owners.isApplication) {
        needsConfirmation = true;
    } else if (SafetyPolicy::isSameOrInside(path, policy_.home())) {
        if (verdict.modelApproved) {
            needsConfirmation = false;
        } else if (!classification.ruleID || owners.isOrphan) {
            needsConfirmation = true;
        } else if (CleanupLocations::isGenericLocationRule(*classification.ruleID) &&
                   static_cast<int>(classification.category) >
                       static_cast<int>(DataCategory::installer)) {
            needsConfirmation = true;
        }
    } else {
        needsConfirmation = !(inSystemLocation(path) && verdict.modelApproved);
    }
    if (!needsConfirmation || target.individuallyConfirmed) {
        return std::nullopt;
    }
    return refusal(RefusalCode::needsIndividualConfirmation,
                   guardReason.value_or(classification.title +
                                        " is not a plain rebuildable cache; it has to be "
                                        "confirmed on its own."));
}

namespace {

// What the user installed or made in the home, as the list guards it: an installation, or a
// project's sources.
std::optional<std::string> homeGuard(const SafetyValidator::GuardQuestion& question) {
    if (auto installed =
            HomeInstallation::guardFor(question.path, question.home, question.classification)) {
        return installed;
    }
    return ProjectSources::guardFor(question.path, question.home, question.classification);
}

} // namespace

std::optional<std::string> SafetyValidator::guardOf(const std::string& path, bool isDirectory,
                                                    const Classification& classification,
                                                    const OwnerFacts& owners) const {
    const GuardQuestion question{
        .path = path,
        .home = policy_.home(),
        .classification = classification,
        // A leftover of removed software is known not to be installed.
        .ownerInstalled = owners.isOrphan && !owners.ownerInstalled ? std::optional(false)
                                                                    : owners.ownerInstalled,
        .ownerName = owners.ownerName,
        .shared = owners.shared,
        .isApplication = owners.isApplication,
        .usersWork =
            owners.isApplication ? std::nullopt : UserDocuments::heldBy(path, isDirectory, 5000),
        .isFile = !isDirectory,
    };
    if (services_.guard) {
        return services_.guard(question);
    }
    // What the user installed in the home is guarded as the list guards it.
    return CleanupGuard::reason(
        {.path = question.path,
         .home = question.home,
         .classification = question.classification,
         .ownerInstalled = question.ownerInstalled,
         .ownerName = question.ownerName,
         .shared = question.shared,
         .offerOnlyReason = question.isApplication ? std::nullopt : homeGuard(question),
         .isApplication = question.isApplication,
         .usersWork = question.usersWork,
         .isFile = question.isFile});
}

std::optional<std::string> SafetyValidator::guardReason(const ActionTarget& target) const {
    const RuleVerdict verdict = ruleVerdict(target, target.identity.isDirectory);
    // A path inside the whole item the rules judge is that item's part: what removing the
    // item would lose is what the path may hold.
    if (const auto& unit = verdict.classification.unitPath;
        unit && *unit != target.path && PathUtil::isSameOrInside(target.path, *unit) &&
        *unit != policy_.home() && SafetyPolicy::isSameOrInside(*unit, policy_.home())) {
        const Classification whole = rules_->classify(*unit, true);
        return guardOf(*unit, true, whole, ownerFacts(*unit, whole));
    }
    return guardOf(target.path, target.identity.isDirectory, verdict.classification,
                   ownerFacts(target.path, verdict.classification));
}

} // namespace orvane
