#include "OrvaneStorage/Guard/CleanupGuard.hpp"

#include "OrvaneCore/Application/Brand.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Joined.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneStorage/Planner/CleanupLocations.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace orvane::CleanupGuard {

namespace {

template <std::size_t Count>
bool startsWithAny(const std::optional<std::string>& reason,
                   const std::array<std::string_view, Count>& prefixes) {
    return reason && std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view prefix) {
               return std::string_view(*reason).starts_with(prefix);
           });
}

// A folder no rule names anywhere in the home, directly in it or in a folder the user made
// (~/Zotero, ~/Games/Heroic/Prefixes): nothing says what it holds, so it is the user's.
bool unknownFolder(const Input& input) {
    return !input.isFile && input.classification.category == DataCategory::unknown &&
           !specificRule(input.classification) && input.path != input.home &&
           PathUtil::isSameOrInside(input.path, input.home);
}

// Settings and documents an application keeps for the user where no rule says more than
// the place: only what a rule calls a cache, log or other regenerable data is not.
bool holdsUsersData(const Input& input) {
    return (!specificRule(input.classification) &&
            isNeverAutoDeletable(input.classification.category) &&
            CleanupLocations::isUsersDataPlace(input.path, input.home)) ||
           unknownFolder(input);
}

// How the guard names the item: a folder, or a single file.
std::string dataPlace(const Input& input) {
    return input.isFile ? "The data file of " : "The data folder of ";
}

// What removing the item loses of the user's own work, where it is: "removing it loses your
// accounting books (~/…/household.gnucash)".
std::string losing(const UserDocuments::Work& work, const std::string& home) {
    return "removing it loses " + work.what + " (" + PathUtil::abbreviate(work.path, home) + ")";
}

} // namespace

std::optional<std::string> reason(const Input& input) {
    const std::string product(Brand::name);
    if (!input.insideAllowedRoots) {
        return "Outside the folders " + product + " is allowed to change.";
    }
    if (!input.runningOwners.empty()) {
        return "In use by " + joined(input.runningOwners, ", ") + "; quit it first.";
    }
    if (input.workedIn) {
        return "A running process is working in this folder or its project right now.";
    }
    if (input.needsAdmin) {
        if (input.adminRemovable) {
            return "Needs your administrator password to remove: offered for your decision, "
                   "never pre-selected.";
        }
        if (input.adminRefusal == AdminRefusal::protectedBySystem) {
            return "Managed by the system: it is marked immutable, so no app can remove it "
                   "until an administrator clears that mark.";
        }
        return "Managed by the system or outside what " + product +
               " may clean: shown for information only.";
    }
    if (input.offerOnlyReason) {
        return input.offerOnlyReason;
    }
    const auto& classification = input.classification;
    if (specificRule(classification) && isNeverAutoDeletable(classification.category)) {
        return "Your own data (" + lowercased(classification.title) +
               "): offered for your decision, never pre-selected.";
    }
    // Pulled models may be gone upstream, and those built or converted here never come back.
    if (specificRule(classification) && classification.category == DataCategory::downloadedModel) {
        return std::string("A store of downloaded models: offered for your decision, never "
                           "pre-selected.");
    }
    if (!input.isApplication && input.ownerInstalled == true &&
        (CleanupLocations::isAppDataLocation(input.path, input.home) || holdsUsersData(input))) {
        // Only where nothing of the user's own work lies does removing it merely reset it.
        return dataPlace(input) + input.ownerName.value_or("an installed app") + ": " +
               (input.usersWork ? losing(*input.usersWork, input.home)
                                : std::string("removing it resets the app")) +
               ", so it is never pre-selected.";
    }
    if (!input.isApplication && !input.ownerInstalled && holdsUsersData(input)) {
        return dataPlace(input) + "an app " + product + " cannot name for sure: " +
               (input.usersWork ? losing(*input.usersWork, input.home)
                                : std::string("removing it may lose settings or documents")) +
               ", so it is never pre-selected.";
    }
    // A leftover of software known to be removed goes without a guard, unless the user's
    // own work lies in it.
    if (!input.isApplication && input.usersWork && holdsUsersData(input)) {
        return "Left behind by software that is no longer installed, but " +
               losing(*input.usersWork, input.home) + ", so it is never pre-selected.";
    }
    if (input.shared) {
        return "Shared by more than one app, so it is never pre-selected.";
    }
    if (input.unreadable) {
        return "It could not be read completely, so it is never pre-selected.";
    }
    return std::nullopt;
}

bool blocksRemoval(const std::optional<std::string>& reason) {
    static constexpr std::array<std::string_view, 6> prefixes{
        "Outside the folders",   "In use by",  "A running process", "Holds ",
        "Managed by the system", "Belongs to "};
    return startsWithAny(reason, prefixes);
}

bool neverRemovable(const std::optional<std::string>& reason) {
    static constexpr std::array<std::string_view, 4> prefixes{
        "Outside the folders", "Holds ", "Managed by the system", "Belongs to "};
    return startsWithAny(reason, prefixes);
}

bool onlyHoldsBackTicking(const std::optional<std::string>& reason) {
    static constexpr std::array<std::string_view, 3> prefixes{
        "System data: offered", "Outside your home folder and not a plain cache or log",
        "Needs your administrator password to remove"};
    return !reason || startsWithAny(reason, prefixes);
}

std::optional<std::string> specificRule(const Classification& classification) {
    if (!classification.ruleID || CleanupLocations::isGenericLocationRule(*classification.ruleID)) {
        return std::nullopt;
    }
    return classification.ruleID;
}

} // namespace orvane::CleanupGuard
