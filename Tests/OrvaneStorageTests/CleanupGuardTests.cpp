/*
 * Pins down which reason holds an item back from removal, in what order reasons are tried, and how
 * a reason's text is read again afterwards. Each case starts from plain, changes a few fields and
 * compares the whole sentence that CleanupGuard::reason returns. The next test hands such
 * sentences to three functions that judge a reason by its words, so the wording is part of the
 * behaviour: rephrasing an opening can change whether removal is blocked. The remaining tests
 * cover the rule names and paths that tell app data from other places.
 */
#include "OrvaneStorage/Guard/CleanupGuard.hpp"
#include "OrvaneStorage/Planner/CleanupLocations.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using CleanupGuard::AdminRefusal;
using CleanupGuard::Input;

const std::string home = "/home/ada";

// These sentences are compared character by character, and several serve both as the expected
// output of reason and as the input of the functions that interpret it.
const std::string outside = "Outside the folders Kestrin is allowed to change.";
const std::string worked = "A running process is working in this folder or its project right now.";
const std::string adminOffer = "Needs your administrator password to remove: offered for your "
                               "decision, never pre-selected.";
// Opens with the same words as informationOnly below, and both are expected to block removal for
// good.
const std::string systemProtected =
    "Managed by the system: it is marked immutable, so no app can remove it until an "
    "administrator clears that mark.";
const std::string informationOnly =
    "Managed by the system or outside what Kestrin may clean: shown for information only.";
const std::string sharedText = "Shared by more than one app, so it is never pre-selected.";
const std::string unreadableText = "It could not be read completely, so it is never pre-selected.";
const std::string unsureText =
    "The data folder of an app Kestrin cannot name for sure: removing it may lose settings or "
    "documents, so it is never pre-selected.";
// The guard does not compose this one: it comes in through offerOnlyReason and must come back
// unchanged.
const std::string offerOnly = "Outside your home folder and not a plain cache or log: offered.";

// The title matters where the guard reports the user's own data, since it is quoted there in lower
// case.
Classification classified(std::optional<std::string> ruleID, DataCategory category,
                          std::string title = "Project Notes") {
    Classification classification;
    classification.ruleID = std::move(ruleID);
    classification.category = category;
    classification.title = std::move(title);
    return classification;
}

// The neutral starting point, which yields no reason. Its path is a direct child of
// ~/.local/share, so reasons about data folders apply as soon as a case sets an owner. The cache
// category matters as well: with unknown instead, the same path already gives unsureText.
Input plain(std::string path = home + "/.local/share/Notes") {
    Input input;
    input.path = std::move(path);
    input.home = home;
    input.classification = classified(std::nullopt, DataCategory::cache);
    return input;
}

// One row of the table: set alters a fresh plain input, and expected is the full reason, or
// nullopt when nothing should hold the item back.
struct GuardCase {
    const char* label;
    std::function<void(Input&)> set;
    std::optional<std::string> expected;
};

TEST(CleanupGuard, TheFirstReasonThatAppliesWins) {
    // Raises many grounds for a reason at once. The cases that use it then take away the strongest
    // ones step by step, and each shows that the next ground beats all those still set.
    const auto everything = [](Input& input) {
        input.runningOwners = {"Notes"};
        input.workedIn = true;
        input.needsAdmin = true;
        input.adminRemovable = true;
        input.offerOnlyReason = offerOnly;
        input.classification = classified("dev.notes", DataCategory::userDocument);
        input.ownerInstalled = true;
        input.shared = true;
        input.unreadable = true;
    };
    // The rows begin with the strongest reason: outside, in use, worked in, administrator,
    // offer-only. Below those come the user's own data and data folders, then shared and
    // unreadable.
    const GuardCase cases[] = {
        {"nothing holds it back", [](Input&) {}, std::nullopt},
        {"outside beats everything",
         [&](Input& input) {
             everything(input);
             input.insideAllowedRoots = false;
         },
         outside},
        {"in use, one owner", [&](Input& input) { everything(input); },
         "In use by Notes; quit it first."},
        {"in use, two owners in list order",
         [](Input& input) {
             // The names are joined in the order given, not sorted, so Zed stays before Atom.
             input.runningOwners = {"Zed", "Atom"};
         },
         "In use by Zed, Atom; quit it first."},
        {"worked in",
         [&](Input& input) {
             // This call has to come first; made after the next line, it would put the running
             // owner back.
             everything(input);
             input.runningOwners.clear();
         },
         worked},
        {"administrator can remove it",
         [&](Input& input) {
             everything(input);
             input.runningOwners.clear();
             input.workedIn = false;
         },
         adminOffer},
        {"administrator refused by system protection",
         [](Input& input) {
             // adminRemovable is not set here, so the refusal decides the text. It also beats the
             // offer-only reason set below.
             input.needsAdmin = true;
             input.adminRefusal = AdminRefusal::protectedBySystem;
             input.offerOnlyReason = offerOnly;
         },
         systemProtected},
        {"administrator refused otherwise",
         [](Input& input) {
             input.needsAdmin = true;
             input.adminRefusal = AdminRefusal::other;
         },
         informationOnly},
        {"administrator needed, no refusal given", [](Input& input) { input.needsAdmin = true; },
         informationOnly},
        {"offer-only text beats rows 8 to 11",
         [&](Input& input) {
             // adminRemovable stays true while needsAdmin is cleared, which shows that the first
             // alone brings up no administrator text.
             everything(input);
             input.runningOwners.clear();
             input.workedIn = false;
             input.needsAdmin = false;
         },
         offerOnly},
        {"own data under a specific rule, whole title lower-cased",
         [](Input& input) {
             // The last letter is outside ASCII and must be lowered too: "Project NOTES Ä" becomes
             // "project notes ä". Lowering single ASCII bytes would leave it as it is.
             input.classification =
                 classified("dev.notes", DataCategory::userDocument, "Project NOTES Ä");
             // Own data is expected to win over being shared.
             input.shared = true;
         },
         "Your own data (project notes ä): offered for your decision, never pre-selected."},
        {"data under a generic rule, owner not named for sure",
         [](Input& input) {
             // Same category as the case above, but this rule merely names a place. It says
             // nothing certain about the content, so the cautious sentence replaces the one about
             // your own data.
             input.classification = classified("mac.app-support", DataCategory::userDocument);
         },
         unsureText},
        {"unclassified data, owner not named for sure",
         [](Input& input) {
             input.classification = classified(std::nullopt, DataCategory::unknown);
         },
         unsureText},
        {"a generic rule's cache there says nothing",
         [](Input& input) {
             // The rule is just as generic here, but a cache is not treated as possible user data,
             // so nothing holds it back.
             input.classification = classified("mac.user-caches", DataCategory::cache);
         },
         std::nullopt},
        {"what removed software left goes without it",
         [](Input& input) {
             input.classification = classified("mac.app-support", DataCategory::appState);
             // False means the owner is known to be gone, which is different from nullopt, where
             // nothing is known. A leftover of a removed app gets no reason.
             input.ownerInstalled = false;
         },
         std::nullopt},
        {"a folder no rule names is the user's in a folder the user made too",
         [](Input& input) {
             // This path lies outside the data folders. In the home, an unknown category without a
             // rule is enough for caution.
             input.path = home + "/Projects/notes";
             input.classification = classified(std::nullopt, DataCategory::unknown);
         },
         unsureText},
        {"outside the home the rules alone decide",
         [](Input& input) {
             // The same classification as in the case above, with the path alone making the
             // difference.
             input.path = "/srv/notes";
             input.classification = classified(std::nullopt, DataCategory::unknown);
         },
         std::nullopt},
        {"a category deleted automatically is no own data",
         [](Input& input) {
             input.classification = classified("dev.npm", DataCategory::installer);
         },
         std::nullopt},
        {"data folder of an installed app, named",
         [](Input& input) {
             // The classification is still a cache without a rule, yet an installed owner makes
             // this location its data folder. That text also wins over the shared one.
             input.ownerInstalled = true;
             input.ownerName = "Notes";
             input.shared = true;
         },
         "The data folder of Notes: removing it resets the app, so it is never pre-selected."},
        {"data folder of an installed app, unnamed",
         [](Input& input) { input.ownerInstalled = true; },
         "The data folder of an installed app: removing it resets the app, so it is never "
         "pre-selected."},
        {"the macOS place counts too",
         [](Input& input) {
             input.path = home + "/Library/Application Support/Notes";
             input.ownerInstalled = true;
         },
         "The data folder of an installed app: removing it resets the app, so it is never "
         "pre-selected."},
        {"a data folder that holds the user's books loses them",
         [](Input& input) {
             input.ownerInstalled = true;
             input.ownerName = "GnuCash";
             // The work is reported as given: its path lies outside the input's own path and is
             // named all the same. The home part is shortened to ~ in the sentence.
             input.usersWork = UserDocuments::Work{home + "/.local/share/gnucash/books/a.gnucash",
                                                   "your accounting books"};
         },
         "The data folder of GnuCash: removing it loses your accounting books "
         "(~/.local/share/gnucash/books/a.gnucash), so it is never pre-selected."},
        {"a data folder of an app not named for sure that holds saves loses them",
         [](Input& input) {
             // Known work turns the vague "may lose settings or documents" into a definite loss,
             // while the opening about the unnamed app stays.
             input.classification = classified(std::nullopt, DataCategory::unknown);
             input.usersWork =
                 UserDocuments::Work{home + "/.local/share/game/saves/1.sav", "your saved games"};
         },
         "The data folder of an app Kestrin cannot name for sure: removing it loses your saved "
         "games (~/.local/share/game/saves/1.sav), so it is never pre-selected."},
        {"a leftover that holds the user's work says so",
         [](Input& input) {
             // The same leftover without any work gave no reason further up, so the work alone
             // holds it back here.
             input.classification = classified("mac.app-support", DataCategory::appState);
             input.ownerInstalled = false;
             input.usersWork = UserDocuments::Work{home + "/.local/share/krita/paintoppresets",
                                                   "your own brush presets"};
         },
         "Left behind by software that is no longer installed, but removing it loses your own "
         "brush presets (~/.local/share/krita/paintoppresets), so it is never pre-selected."},
        {"a single file is a data file",
         [](Input& input) {
             input.ownerInstalled = true;
             input.ownerName = "GNOME Shell";
             // Changes just the noun, from folder to file; the rest of the sentence is shared.
             input.isFile = true;
         },
         "The data file of GNOME Shell: removing it resets the app, so it is never "
         "pre-selected."},
        {"a single file of an app not named for sure",
         [](Input& input) {
             input.classification = classified(std::nullopt, DataCategory::unknown);
             input.isFile = true;
         },
         "The data file of an app Kestrin cannot name for sure: removing it may lose settings "
         "or documents, so it is never pre-selected."},
        {"a store of downloaded models is the user's choice",
         [](Input& input) {
             // An installed owner would normally give the text about resetting the app, but the
             // category of downloaded models is expected to win.
             input.classification = classified("ai.ollama.models", DataCategory::downloadedModel);
             input.ownerInstalled = true;
         },
         "A store of downloaded models: offered for your decision, never pre-selected."},
        {"an application is never its own data folder",
         [](Input& input) {
             input.ownerInstalled = true;
             // Keeps the installed owner from counting: without this flag the same input is
             // reported as a data folder.
             input.isApplication = true;
         },
         std::nullopt},
        {"owner not known to be installed",
         [](Input& input) { input.ownerInstalled = std::nullopt; }, std::nullopt},
        {"owner removed",
         [](Input& input) {
             // A removed owner adds no reason of its own to this cache, so the check for
             // unreadable items is still reached.
             input.ownerInstalled = false;
             input.unreadable = true;
         },
         unreadableText},
        {"shared", [](Input& input) { input.shared = true; }, sharedText},
        {"unreadable", [](Input& input) { input.unreadable = true; }, unreadableText},
    };
    for (const auto& guardCase : cases) {
        // Built anew for each row, so nothing that one case sets can leak into the next.
        auto input = plain();
        guardCase.set(input);
        EXPECT_EQ(CleanupGuard::reason(input), guardCase.expected) << guardCase.label;
    }
}

TEST(CleanupGuard, OpeningWordsDecideWhatAReasonMeans) {
    struct ReasonCase {
        std::optional<std::string> reason;
        // True for passing states such as a running app as well as for lasting ones.
        bool blocks;
        // In this table it is true just where blocks is true too. A reason that can pass by
        // itself, such as an app in use, blocks without being final.
        bool never;
        // True as well when there is no reason at all. The shared, unreadable and unsure texts
        // answer false to all three questions, because they make no offer.
        bool onlyTicking;
    };
    // Near misses show how exact the match is. offerOnly begins with "Outside" as well but does
    // not block, so more than that word must be compared. The lower-case "managed by the system"
    // does not count, and neither does "Holds" with nothing after it.
    const ReasonCase cases[] = {
        {std::nullopt, false, false, true},
        {outside, true, true, false},
        {"In use by Notes; quit it first.", true, false, false},
        {worked, true, false, false},
        {"Holds 3 items of your own data.", true, true, false},
        {systemProtected, true, true, false},
        {informationOnly, true, true, false},
        {adminOffer, false, false, true},
        {offerOnly, false, false, true},
        {"System data: offered for your decision.", false, false, true},
        {sharedText, false, false, false},
        {unreadableText, false, false, false},
        {unsureText, false, false, false},
        {"managed by the system, in lower case", false, false, false},
        {"Holds", false, false, false},
    };
    for (const auto& reasonCase : cases) {
        // A missing reason has no text to print, so the trace shows a placeholder for it.
        SCOPED_TRACE(reasonCase.reason.value_or("(none)"));
        EXPECT_EQ(CleanupGuard::blocksRemoval(reasonCase.reason), reasonCase.blocks);
        EXPECT_EQ(CleanupGuard::neverRemovable(reasonCase.reason), reasonCase.never);
        EXPECT_EQ(CleanupGuard::onlyHoldsBackTicking(reasonCase.reason), reasonCase.onlyTicking);
    }
}

TEST(CleanupGuard, SpecificRuleLeavesOutRulesThatOnlyNameAPlace) {
    EXPECT_EQ(CleanupGuard::specificRule(classified(std::nullopt, DataCategory::cache)),
              std::nullopt);
    // Runs over the list itself, so a rule added there is checked here without a new row.
    for (const auto& generic : CleanupLocations::genericLocationRules()) {
        EXPECT_EQ(CleanupGuard::specificRule(classified(generic, DataCategory::cache)),
                  std::nullopt)
            << generic;
    }
    EXPECT_EQ(CleanupGuard::specificRule(classified("dev.npm-cache", DataCategory::cache)),
              "dev.npm-cache");
    // The count is fixed on purpose of the comparison: adding or removing a generic rule makes
    // this line fail until the number follows.
    EXPECT_EQ(CleanupLocations::genericLocationRules().size(), 8U);
}

TEST(CleanupLocations, AppDataLocationsAreDirectChildrenOfTheDataFolders) {
    // The path has to be exactly one level below a data folder. The data folder itself, anything
    // deeper, cache folders and another user's home all answer no.
    const std::pair<std::string, bool> cases[] = {
        {home + "/Library/Application Support/App", true},
        {home + "/Library/Containers/com.app", true},
        {home + "/Library/Group Containers/group.app", true},
        {home + "/Library/HTTPStorages/com.app", true},
        {home + "/Library/WebKit/com.app", true},
        {home + "/.local/share/App", true},
        {home + "/.config/App", true},
        {home + "/.var/app/org.app", true},
        {home + "/Library/Application Support/App/Cache", false},
        {home + "/.config/App/settings", false},
        {home + "/Library/Application Support", false},
        {home + "/Library/Caches/App", false},
        {home + "/.cache/App", false},
        {"/home/bob/.config/App", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(CleanupLocations::isAppDataLocation(path, home), expected) << path;
    }
}

TEST(CleanupLocations, UsersDataPlacesAreTheDataFoldersAndHiddenFoldersAtAnyDepth) {
    // Wider than the question above: App/settings is too deep there but counts here, and so does
    // .config itself. The hidden folder must sit directly in the home, though, which is why
    // Projects/.venv does not count, and the home as a whole is not such a place either.
    const std::pair<std::string, bool> cases[] = {
        {home + "/.local/share/App", true},
        {home + "/.local/share/App/library/notes.db", true},
        {home + "/.config/App/settings", true},
        {home + "/.var/app/org.app", true},
        {home + "/.var/app/org.app/data/app", true},
        {home + "/.var/app/org.app/config/app", true},
        {home + "/.wine", true},
        {home + "/.tool/state", true},
        {home + "/Library/Application Support/App", true},
        {home + "/.config", true},
        {home, false},
        {home + "/Documents/App", false},
        {home + "/Projects/.venv", false},
        {"/home/bob/.config/App", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(CleanupLocations::isUsersDataPlace(path, home), expected) << path;
    }
}

} // namespace
} // namespace orvane
