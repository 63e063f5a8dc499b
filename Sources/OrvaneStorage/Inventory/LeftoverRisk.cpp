/*
 * Grades the removal of leftover data by two questions asked in a fixed order: has it changed
 * lately, and what kind of place does it lie in. A recent change outranks everything else; after
 * that the relation settles the plain cases, and the remaining ones depend on whether the same
 * maker still has applications installed. The names of those applications are collected first,
 * because both the recency sentence and the later ones quote them.
 */
#include "OrvaneStorage/Inventory/LeftoverRisk.hpp"

#include "OrvaneStorage/Planner/VendorLabel.hpp"

#include <vector>

namespace orvane {

namespace {

// Inclusive: a change 6 days ago is still recent, one 7 days ago is not.
constexpr std::int64_t recentDays = 6;

// The names of the maker's installed, non-system applications, in the graph's order.
std::vector<std::string> makerApps(std::string_view bundleID, const OwnershipGraph& graph) {
    std::vector<std::string> names;
    const auto label = VendorLabel::fromIdentifier(bundleID);
    // Without a maker's label there is nothing to compare, so the result is empty and the leftover
    // is judged as if its maker had no applications installed.
    if (!label) {
        return names;
    }
    for (const InstalledApp& app : graph.apps) {
        // `label` holds a value here, so an application whose identifier yields no label can never
        // equal it.
        if (!app.isSystem && VendorLabel::fromIdentifier(app.bundleID) == label) {
            names.push_back(app.name);
        }
    }
    return names;
}

// `names` must not be empty, since `at(0)` throws otherwise; each caller checks first. Names after
// the second are dropped: A, B and C with " and " give "A and B".
std::string firstTwo(const std::vector<std::string>& names, std::string_view joint) {
    std::string result = names.at(0);
    if (names.size() > 1) {
        result += std::string(joint) + names[1];
    }
    return result;
}

LeftoverRisk safe(std::string why) {
    return {RiskLevel::safe, "No risk", std::move(why)};
}
LeftoverRisk low(std::string why) {
    return {RiskLevel::low, "Low risk", std::move(why)};
}
LeftoverRisk checkFirst(std::string why) {
    return {RiskLevel::medium, "Check first", std::move(why)};
}

} // namespace

LeftoverRisk LeftoverRisk::assess(OwnershipRelation relation, std::string_view bundleID,
                                  const OwnershipGraph& graph,
                                  std::optional<std::int64_t> modifiedDays) {
    const std::vector<std::string> names = makerApps(bundleID, graph);
    // Follows the full count of names, which agrees with the sentence because `firstTwo` shows two
    // names whenever there are two or more.
    const std::string verb = names.size() == 1 ? "is" : "are";

    // Has to come before the switch: a cache changed 3 days ago is "Check first", although its
    // relation alone would make it "No risk". An unknown age skips this test.
    if (modifiedDays && *modifiedDays <= recentDays) {
        const std::int64_t days = *modifiedDays;
        std::string why = "It was changed ";
        // A change dated in the future (a clock set wrong) is, as far as anyone knows, today's.
        why +=
            days <= 0 ? "today" : std::to_string(days) + " day" + (days == 1 ? "" : "s") + " ago";
        why += " although its app is not installed, so something still uses it";
        if (!names.empty()) {
            why += " (perhaps " + firstTwo(names, " or ") + ")";
        }
        return checkFirst(why + ".");
    }

    switch (relation) {
    case OwnershipRelation::caches:
    case OwnershipRelation::logs:
    case OwnershipRelation::savedState:
        return safe("Nothing of yours is in it and no installed app needs it.");
    case OwnershipRelation::httpStorages:
    case OwnershipRelation::webKit:
        return safe("Website data of an app that is gone. Nothing else reads it.");
    case OwnershipRelation::launchAgent:
    case OwnershipRelation::launchDaemon:
        return safe("It tries to start a program that is no longer there.");
    case OwnershipRelation::groupContainer:
        if (!names.empty()) {
            return checkFirst("Shared by apps of one maker, and " + firstTwo(names, " and ") + " " +
                              verb + " still installed.");
        }
        return low("Shared data of a maker none of whose apps is installed any more.");
    case OwnershipRelation::applicationSupport:
    case OwnershipRelation::preferences:
    case OwnershipRelation::container:
    case OwnershipRelation::other:
        // These four relations share the maker check below. The switch has no default, so a
        // compiler that warns about unhandled enumerators can point out a new relation.
        break;
    }
    if (!names.empty()) {
        return checkFirst(firstTwo(names, " and ") + " from the same maker " + verb +
                          " still installed and may share this data.");
    }
    return low("Settings and data of the removed app. You lose them only for the case that you "
               "install the app again; if it kept documents inside itself, they go too.");
}

} // namespace orvane
