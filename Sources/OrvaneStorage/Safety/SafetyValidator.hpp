#pragma once

#include "OrvaneStorage/Content/UserDocuments.hpp"
#include "OrvaneStorage/FileAccess/SafeFS.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"
#include "OrvaneStorage/Inventory/ProcessActivityProvider.hpp"
#include "OrvaneStorage/Rules/Classification.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "OrvaneStorage/Safety/ActionTarget.hpp"
#include "OrvaneStorage/Safety/AnotherAccountsHome.hpp"
#include "OrvaneStorage/Safety/ItemHolders.hpp"
#include "OrvaneStorage/Safety/Refusal.hpp"
#include "OrvaneStorage/Safety/SafetyPolicy.hpp"
#include "OrvaneStorage/Safety/ValidatedTarget.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace orvane {

// The last check of one item on the disk as it is now, right before anything moves or
// deletes it: the policy, the way to the item without following links, its identity against
// the review, mount points, the rules' verdict, ownership and outside hints weighed into one
// effective risk, protected contents, use by running programs and the need for the user's
// confirmation of this item alone. The answer is a validated target or a refusal, never an
// error.
//
// Invariant: nothing changes after creation; one validator serves every thread at once.
// The functions it is given must be safe to call from any thread.
class SafetyValidator {
public:
    // The latest ownership graph, or none.
    using Ownership = std::function<std::shared_ptr<const OwnershipGraph>()>;

    // What the cleanup guard is asked of one item; the other facts of the guard's input are
    // fixed for this caller (nothing running, not worked in, readable, inside the allowed
    // roots, no offer-only or administrator reasons).
    struct GuardQuestion {
        std::string path;
        std::string home;
        Classification classification;
        std::optional<bool> ownerInstalled;
        std::optional<std::string> ownerName;
        bool shared = false;
        bool isApplication = false;
        // The user's own work the item is or holds: documents, books, saves, presets.
        std::optional<UserDocuments::Work> usersWork = std::nullopt;
        // A single file, not a folder.
        bool isFile = false;
    };
    // The first guard reason that applies, as a sentence, or none.
    using Guard = std::function<std::optional<std::string>(const GuardQuestion&)>;
    // Every file path any process holds open.
    using OpenPaths = std::function<std::set<std::string>()>;
    // The running processes, read afresh for each item of the home folder.
    using Holders = std::function<ItemHolders()>;

    // Why the system helper never removes a path either (what the package or service
    // manager keeps, what an installed package owns), as the helper's sentence, or none.
    using SystemRefusal = std::function<std::optional<std::string>(const std::string& path)>;

    using Result = std::variant<ValidatedTarget, Refusal>;

    struct Services {
        Ownership ownership = {};
        // Absent: the cleanup guard.
        Guard guard = {};
        // Absent: the processes of this system.
        OpenPaths openPaths = {};
        // Absent: ItemHolders::system().
        Holders holders = {};
        // Absent: systemRefusals("") (this system's package lists, read once when needed).
        SystemRefusal systemRefusal = {};
        std::shared_ptr<const platform::SystemCalls> calls = platform::SystemCalls::shared();
    };

    SafetyValidator(std::shared_ptr<const RuleEngine> rules, SafetyPolicy policy,
                    std::shared_ptr<const ProcessActivityProvider> activity, Services services);

    const RuleEngine& rules() const { return *rules_; }
    const SafetyPolicy& policy() const { return policy_; }

    Result validate(const ActionTarget& target) const;

    // The cleanup guard's sentence on the item as it is now (what choosing it alone
    // confirms), or none. Reads the rules and the ownership graph; never fails.
    std::optional<std::string> guardReason(const ActionTarget& target) const;

    // The system helper's refusals on the system below `root` ("" for this one), for the
    // paths it would be asked about: a path below the root is judged without it. Safe to
    // call from any thread; the package lists are read once, on the first path that needs
    // them.
    static SystemRefusal systemRefusals(std::string root);

    // The system folders outside the home folder where an item the model approved may pass
    // without its own confirmation: the macOS places and their places here.
    const std::vector<std::string>& systemLocations() const { return systemLocations_; }
    const std::vector<std::string>& temporaryRoots() const { return temporaryRoots_; }

private:
    struct RuleVerdict;
    struct OwnerFacts;

    // One function a step of `validate`, in its order.
    std::optional<Refusal> pathRefusal(const std::string& path) const;
    std::variant<SafeFS::Examined, Refusal> examinedItem(const ActionTarget& target) const;
    RuleVerdict ruleVerdict(const ActionTarget& target, bool isDirectory) const;
    OwnerFacts ownerFacts(const std::string& path, const Classification& classification) const;
    std::optional<Refusal> protectionRefusal(const std::string& path, bool isDirectory,
                                             const RuleVerdict& verdict, const OwnerFacts& owners,
                                             RiskLevel risk) const;
    std::optional<Refusal> useRefusal(const std::string& path, bool isDirectory,
                                      const RuleVerdict& verdict, const OwnerFacts& owners) const;
    std::optional<Refusal> confirmationRefusal(const ActionTarget& target,
                                               const RuleVerdict& verdict, const OwnerFacts& owners,
                                               RiskLevel risk) const;

    bool inSystemLocation(const std::string& path) const;
    std::optional<std::string> guardOf(const std::string& path, bool isDirectory,
                                       const Classification& classification,
                                       const OwnerFacts& owners) const;

    std::shared_ptr<const RuleEngine> rules_;
    SafetyPolicy policy_;
    std::shared_ptr<const ProcessActivityProvider> activity_;
    Services services_;
    SafeFS fs_;
    std::vector<std::string> systemLocations_;
    std::vector<std::string> temporaryRoots_;
    // Set while root acts on another account's home.
    std::optional<AnotherAccountsHome> anotherAccounts_;
};

} // namespace orvane
