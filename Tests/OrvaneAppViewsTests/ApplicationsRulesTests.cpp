/*
 * Checks the rules and display texts behind the Applications screen, together with the paging and
 * last-action rules of the cleanup views, without creating a widget or a model. Small builders
 * make apps, orphans and dependency items, and the tests pass them to plain functions along with
 * size maps, sets of removed paths and an existence predicate, so no path has to exist on disk.
 * Many tests walk a table of inputs and expected results. User-visible sentences are compared
 * literally, in whole or by their beginning or end, so rewording one means changing it here as
 * well. No test changes anything that another reads, so their order does not matter.
 */
#include "OrvaneApp/Views/Applications/ApplicationsRules.hpp"
#include "OrvaneApp/Views/Applications/ApplicationsText.hpp"
#include "OrvaneApp/Views/Cleanup/LastActionText.hpp"
#include "OrvaneApp/Views/Cleanup/PagingRules.hpp"

#include <gtest/gtest.h>
#include <numeric>

namespace orvane {
namespace {

// Leaves `installation` unset. For a menu entry such as /usr/share/applications/vim.desktop that
// makes the app one of unknown origin, while a bundle path such as /opt/Vim.app counts as known
// without it. Tests that need a particular installer set the field afterwards.
InstalledApp app(std::string bundleID, std::string name, std::string path, bool isSystem = false) {
    InstalledApp made;
    made.bundleID = std::move(bundleID);
    made.name = std::move(name);
    made.path = std::move(path);
    made.isSystem = isSystem;
    return made;
}

// The leftover tests tell orphans apart by path, so they can all share the default bundle ID.
OrphanCandidate orphan(std::string path, std::string bundleID = "com.acme.tool") {
    OrphanCandidate made;
    made.path = std::move(path);
    made.presumedBundleID = std::move(bundleID);
    return made;
}

// No byte count means that the item was not measured, which the rules keep apart from a measured
// 0.
AppDependencyItem dataItem(std::string path, std::optional<std::int64_t> bytes,
                           Confidence confidence = Confidence::high,
                           std::vector<std::string> sharedWith = {}) {
    AppDependencyItem item;
    item.path = std::move(path);
    item.allocatedBytes = bytes;
    item.confidence = confidence;
    // Has to come before the next line: `sharedWith` is moved from there, and a moved-from vector
    // can no longer tell whether there were names in it. Deriving the flag from the list also
    // keeps the two from disagreeing.
    item.shared = !sharedWith.empty();
    item.sharedWith = std::move(sharedWith);
    return item;
}

const PathExists everythingExists = [](const std::string&) { return true; };

// Keeps the order of the list, so one comparison checks both which apps were let through and how
// they were sorted.
std::vector<std::string> names(const std::vector<InstalledApp>& apps) {
    std::vector<std::string> found;
    for (const auto& each : apps) {
        found.push_back(each.name);
    }
    return found;
}

// --- Paging and the last action ----------------------------------------------------------------

TEST(PagingRules, PagesAreClampedToTheLastAndNeverEmpty) {
    // Bounds are a half-open range, first index included and end excluded. With 120 items at 50 a
    // page the last page is index 2, {100, 120}, and index 9 is pulled back to it. 100 items fill
    // exactly two pages, so index 2 falls back to {50, 100} and not to an empty third page. A size
    // of 0 or less puts everything on one page: 7 items give {0, 7}.
    const struct {
        std::size_t count;
        int index;
        int size;
        PageBounds bounds;
    } cases[] = {
        {120, 0, 50, {0, 50}},    {120, 1, 50, {50, 100}}, {120, 2, 50, {100, 120}},
        {120, 9, 50, {100, 120}}, {100, 1, 50, {50, 100}}, {100, 2, 50, {50, 100}},
        {0, 3, 50, {0, 0}},       {7, 1, 0, {0, 7}},       {7, 1, -5, {0, 7}},
        {1, 0, 50, {0, 1}},       {1, 3, 50, {0, 1}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(pageBounds(testCase.count, testCase.index, testCase.size), testCase.bounds)
            << testCase.count << " items, page " << testCase.index << " of " << testCase.size;
    }
    // Each number equals its own index, so the first element of a page tells where the page
    // starts. Index 9 is clamped to the last page, which holds 100 to 119: 20 elements.
    std::vector<int> numbers(120);
    std::iota(numbers.begin(), numbers.end(), 0);
    const auto last = page(std::span<const int>(numbers), 9, 50);
    EXPECT_EQ(last.size(), 20u);
    EXPECT_EQ(last.front(), 100);
}

TEST(LastActionText, WorkingWinsThenTheOutcomeWithSixDetailsAtMost) {
    using Kind = LastActionBannerContent::Kind;
    const std::vector<std::string> nine{"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    // Work under way hides an outcome that is already there, even one that was not done.
    EXPECT_EQ(lastActionBanner(true, "Done", {}, OutcomeKind::notDone).kind, Kind::working);
    // Details without a sentence are not enough for a banner, so nine lines still give nothing,
    // the same as having no message at all.
    EXPECT_EQ(lastActionBanner(false, std::string(), nine, OutcomeKind::done).kind, Kind::nothing);
    EXPECT_EQ(lastActionBanner(false, std::nullopt, {}, OutcomeKind::notDone).kind, Kind::nothing);
    EXPECT_EQ(lastActionBanner(false, "Done", nine, OutcomeKind::done).message,
              "Done\n1\n2\n3\n4\n5\n6");
}

// An outcome is titled and tinted by how much of the action was done, never by whether its
// sentence has lines under it: a success that details what it did is still done, an action
// whose only item failed is not done even with a line that says why, and one that did part of
// it is not everything.
TEST(LastActionText, AnOutcomeIsTitledByHowMuchWasDone) {
    using Kind = LastActionBannerContent::Kind;
    using Tone = OutcomeTone;
    const std::vector<std::string> refused{"Refused /a: protected"};
    const std::vector<std::string> systemItems{"2 system items moved to /var/lib/kestrin"};
    // In each expected content the third value is the sentence with its details below it, and the
    // fourth is the title. The same `refused` line appears under partlyDone and notDone, and both
    // kinds also appear without details, so a rule that looked at the lines to pick the title or
    // tone would fail here.
    const struct {
        std::vector<std::string> details;
        OutcomeKind kind;
        LastActionBannerContent content;
    } cases[] = {
        {{}, OutcomeKind::done, {Kind::outcome, Tone::information, "Moved.", "Done"}},
        {systemItems,
         OutcomeKind::done,
         {Kind::outcome, Tone::information, "Moved.\n2 system items moved to /var/lib/kestrin",
          "Done"}},
        {refused,
         OutcomeKind::partlyDone,
         {Kind::outcome, Tone::warning, "Moved.\nRefused /a: protected",
          "Not everything was done"}},
        {refused,
         OutcomeKind::notDone,
         {Kind::outcome, Tone::failure, "Moved.\nRefused /a: protected", "Not done"}},
        {{}, OutcomeKind::notDone, {Kind::outcome, Tone::failure, "Moved.", "Not done"}},
        {{},
         OutcomeKind::partlyDone,
         {Kind::outcome, Tone::warning, "Moved.", "Not everything was done"}},
    };
    for (const auto& [details, kind, content] : cases) {
        EXPECT_EQ(lastActionBanner(false, "Moved.", details, kind), content)
            << details.size() << " details, kind " << static_cast<int>(kind);
    }
    // One title rule on every screen and window.
    EXPECT_EQ(outcomeLook(OutcomeKind::done), (OutcomeLook{"Done", Tone::information}));
    EXPECT_EQ(outcomeLook(OutcomeKind::partlyDone),
              (OutcomeLook{"Not everything was done", Tone::warning}));
    EXPECT_EQ(outcomeLook(OutcomeKind::notDone), (OutcomeLook{"Not done", Tone::failure}));
}

// The kind of an action over items, from what was done and what failed.
TEST(LastActionText, AnActionOverItemsIsDoneInWholeInPartOrNotAtAll) {
    // Failures decide first: with none the action is done, even when there was nothing to do (0
    // and 0). With failures it is partly done if at least one item succeeded, as in 5 done and 2
    // failed, and not done otherwise.
    const struct {
        std::size_t done;
        std::size_t failed;
        OutcomeKind kind;
    } cases[] = {
        {1, 0, OutcomeKind::done},       {0, 0, OutcomeKind::done},
        {0, 1, OutcomeKind::notDone},    {0, 3, OutcomeKind::notDone},
        {1, 1, OutcomeKind::partlyDone}, {5, 2, OutcomeKind::partlyDone},
    };
    for (const auto& [done, failed, kind] : cases) {
        EXPECT_EQ(outcomeOfItems(done, failed), kind) << done << " done, " << failed << " failed";
    }
}

// A problem that already reads as a refusal, "Not moved: busy", is passed on unchanged. The
// lower-case "not moved" does not count as one and gets "Not removed: " put in front.
TEST(LastActionText, ARowProblemIsWordedAsARefusal) {
    EXPECT_EQ(rowProblemText("Not moved: busy"), "Not moved: busy");
    EXPECT_EQ(rowProblemText("not moved"), "Not removed: not moved");
    EXPECT_EQ(rowProblemText(""), "Not removed: ");
}

// --- Display texts -----------------------------------------------------------------------------

TEST(ApplicationsText, ShortMakerKeepsOnlyTheMakersName) {
    const struct {
        const char* notice;
        std::optional<std::string> maker;
    } cases[] = {
        {"Copyright © 2019–2024 Acme Software Inc.. All rights reserved.", "Acme Software Inc"},
        {"© 2021 Example Labs. Some other words", "Example Labs"},
        {"(C) 2001 - 2003, Tiny Tools; ", "Tiny Tools"},
        {"Copyright 2020", std::nullopt},
        {"", std::nullopt},
        {"Copyright 2020 A Company Whose Name Is Far Too Long For It", std::nullopt},
        {"Copyright 2020 Exactly thirty-six characters long!!",
         "Exactly thirty-six characters long!!"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(shortMaker(testCase.notice), testCase.maker) << testCase.notice;
    }
}

TEST(ApplicationsText, FriendlyNamesDropTeamAndGroupPrefixes) {
    // After a team or "group" prefix and a leading "com" or "org" are dropped, the next part is
    // the maker and the rest is the name, joined by spaces: com.acme.big.editor becomes "big
    // editor (acme)". Doubled dots add no empty words. An identifier with nothing after the maker,
    // com.acme, is returned as it is. "Desktop" is dropped when it is the whole name but kept in
    // org.gnome.Desktop.Shell, where it is not the last part.
    const struct {
        const char* identifier;
        const char* name;
    } cases[] = {
        {"ABCDE12345.com.acme.editor", "editor (acme)"},
        {"group.com.acme.notes.sync", "notes sync (acme)"},
        {"com.acme", "com.acme"},
        {"ABCDE12345.acme.editor", "editor (acme)"},
        {"com.acme.big.editor", "big editor (acme)"},
        {"org..gnome..Maps", "Maps (gnome)"},
        // A last part that only names the kind of program leaves the maker's name.
        {"org.telegram.desktop", "Telegram"},
        {"com.spotify.Client", "Spotify"},
        {"org.gnome.Desktop.Shell", "Desktop Shell (gnome)"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(friendlyName(testCase.identifier), testCase.name) << testCase.identifier;
    }
}

TEST(ApplicationsText, SubtitlesSignaturesAndFacts) {
    // The values are the kind, a description, the facts and a last sentence. The subtitle is built
    // from the kind and from a fact that starts with "Maker: ", so the test changes just those two
    // below.
    AppDescription described{"Application", "An editor.", {"Maker: © 2020 Acme Inc."}, "Yes."};
    auto system =
        app("org.gnome.Maps", "Maps", "/usr/share/applications/org.gnome.Maps.desktop", true);
    // Being part of the system wins over the maker, although the same description would give "Acme
    // Inc" for a user's app.
    EXPECT_EQ(appSubtitle(system, described), "Part of the system");
    const auto user = app("org.acme.Edit", "Edit", "/opt/edit");
    EXPECT_EQ(appSubtitle(user, std::nullopt), std::nullopt);
    EXPECT_EQ(appSubtitle(user, described), "Acme Inc");
    // The kind is still "Application" here, which is too plain to be worth a subtitle, so with no
    // usable maker there is none at all. Once the kind becomes "Background helper" below, it is
    // shown in the maker's place.
    described.facts = {"Maker: © 2020"};
    EXPECT_EQ(appSubtitle(user, described), std::nullopt) << "a maker that shortens to nothing";
    described.facts = {"Version 2"};
    EXPECT_EQ(appSubtitle(user, described), std::nullopt);
    described.kind = "Background helper";
    EXPECT_EQ(appSubtitle(user, described), "Background helper");

    // Every app that its source does not vouch for says so, in the status's own word.
    const std::pair<SignatureStatus, std::optional<std::string>> signatures[] = {
        {SignatureStatus::valid, std::nullopt},
        {SignatureStatus::unsigned_, "unsigned"},
        {SignatureStatus::unknown, "unknown"},
        {SignatureStatus::invalid, "invalid"},
    };
    for (const auto& [status, line] : signatures) {
        EXPECT_EQ(signatureLine(status), line) << rawValue(status);
    }

    // A maker fact is reworded with the shortened name. When shortening leaves nothing, as for "©
    // 2020", the notice itself is shown, whereas the subtitle shows nothing in that case. Facts
    // without the "Maker: " prefix pass through unchanged.
    EXPECT_EQ(factText("Maker: © 2020 Acme Inc."), "Made by Acme Inc");
    EXPECT_EQ(factText("Maker: © 2020"), "Made by © 2020");
    EXPECT_EQ(factText("Opened 3 days ago"), "Opened 3 days ago");
    EXPECT_EQ(componentsTitle(1), "1 program or helper");
    EXPECT_EQ(componentsTitle(3), "3 programs and helpers");
    EXPECT_EQ(componentKindLabel("xpc"), "Service");
    EXPECT_EQ(componentKindLabel("login-item"), "Starts at login");
    EXPECT_EQ(componentKindLabel("plugin"), "Plug-in");
    EXPECT_EQ(componentKindLabel("framework-helper"), "Helper");
    // A desktop entry's own program is its program; a bundle's helpers stay helpers.
    const BundleComponent program{"helper", std::nullopt, "gimp", "/usr/bin/gimp"};
    const BundleComponent sandbox{"helper", "org.gimp.GIMP", "org.gimp.GIMP",
                                  "/usr/share/applications/gimp.desktop"};
    // The same component reads "Program" under a .desktop entry and "Helper" under an .app bundle,
    // so the label depends on the app's path as well as on the component. `sandbox`, which has an
    // identifier and the entry's own path, stays a helper even under the entry. A kind other than
    // "helper" keeps its usual label, as the xpc case shows.
    EXPECT_EQ(componentLabel(program, "/usr/share/applications/gimp.desktop"), "Program");
    EXPECT_EQ(componentLabel(sandbox, "/usr/share/applications/gimp.desktop"), "Helper");
    EXPECT_EQ(componentLabel(program, "/Applications/Gimp.app"), "Helper");
    EXPECT_EQ(componentLabel({"xpc", std::nullopt, "x", "/x"}, "/a/x.desktop"), "Service");
}

TEST(ApplicationsText, StatusSentenceKeepsThePartsVerbForOneApp) {
    // The figures are, in order, the number of apps, their bytes, the number of leftovers and the
    // leftovers' bytes. Zero app bytes turn "take 2.50 MB" into "are installed", zero leftovers
    // drop the second sentence, and zero leftover bytes drop just the size from it. Sizes use
    // decimal units, so 1'000 bytes read "1.00 KB". Missing figures mean that the inventory has
    // not arrived yet.
    const struct {
        std::optional<ApplicationsFigures> figures;
        const char* status;
    } cases[] = {
        {std::nullopt, "Reading the installed apps…"},
        {ApplicationsFigures{12, 0, 3, 0},
         "12 apps are installed. Removed apps left 3 items behind."},
        {ApplicationsFigures{1, 0, 0, 0}, "1 app are installed."},
        {ApplicationsFigures{1, 2'500'000, 1, 0},
         "1 app take 2.50 MB. Removed apps left 1 item behind."},
        {ApplicationsFigures{2, 0, 2, 1'000},
         "2 apps are installed. Removed apps left 2 items, 1.00 KB, behind."},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(applicationsStatus(testCase.figures), testCase.status);
    }
    for (const auto& [total, label] :
         std::vector<std::pair<int, std::string>>{{0, "0 apps"}, {1, "1 app"}, {12, "12 apps"}}) {
        EXPECT_EQ(installedCountLabel(total), label);
    }
    // An unknown count shows the bare label and a known 0 shows the number, so a user can tell a
    // list still being read from an empty one.
    EXPECT_EQ(leftBehindTabLabel(std::nullopt), "Left behind");
    EXPECT_EQ(leftBehindTabLabel(0), "Left behind 0");
    EXPECT_EQ(atLoginTabLabel(4), "At login 4");
}

TEST(ApplicationsText, DeleteDialogsAndSharedNames) {
    InstalledApp program =
        app("org.acme.Edit", "Edit", "/h/.local/share/applications/edit.desktop");
    // A program of the user's own lies apart from its menu entry, so the message names both as
    // being moved. A bundle, further down, is one thing and is moved alone.
    program.installation = AppInstallation{AppInstallKind::program, "Edit.AppImage",
                                           "/h/Applications/Edit.AppImage", false};
    EXPECT_EQ(deleteAppTitle(program), "Delete Edit?");
    EXPECT_TRUE(deleteAppMessage(program, std::nullopt)
                    .starts_with("The app and its menu entry are moved"));
    // A negative size is shown as 0 B, while a missing size leaves the parentheses out altogether,
    // as the check before this one expects.
    EXPECT_TRUE(deleteAppMessage(program, -5).starts_with("The app (0 B) and its menu entry"));
    EXPECT_EQ(deleteAppOnlyLabel(program), "Delete the app only");
    EXPECT_EQ(deleteWithDataLabel(program, 1), "Delete the app and its data (1 item)");
    EXPECT_EQ(deleteWithDataLabel(program, 2), "Delete the app and its data (2 items)");
    // Kestrin moves such a program itself, so no package manager is named and there is no command
    // to offer.
    EXPECT_FALSE(removedByItsManager(program));
    EXPECT_EQ(appRemovalCommand(program), std::nullopt);
    // A bundle moves whole, as it always did.
    EXPECT_TRUE(deleteAppMessage(app("org.acme.Edit", "Edit", "/opt/Edit.app"), 1'000)
                    .starts_with("The app (1.00 KB) is moved to Kestrin's quarantine"));
}

// Delete says what it does for each kind of installation, and offers the command that the
// package or snap manager takes; it never offers to move their files.
TEST(ApplicationsText, DeleteDialogsByWhatInstalledTheApp) {
    // `byItsManager` is not the same as having a command. A package or snap is left to its
    // manager, and the dialog tells the user which command to run. A flatpak has a command too,
    // but the dialog's own button runs the uninstall, so its flag is false. The last value of
    // AppInstallation decides whether the flatpak command carries "--user".
    const struct {
        std::optional<AppInstallation> installation;
        const char* title;
        const char* messageStart;
        std::optional<std::string> command;
        bool byItsManager;
    } cases[] = {
        {AppInstallation{AppInstallKind::package, "vim-common", "", false},
         "Vim is installed by the package manager",
         "Its files belong to the package vim-common (44.0 MB), which only the package manager",
         "sudo apt remove vim-common", true},
        {AppInstallation{AppInstallKind::snap, "hello", "/snap/hello/current", false},
         "Vim is a snap", "Its files are the snap hello (44.0 MB)", "snap remove hello", true},
        {AppInstallation{AppInstallKind::flatpak, "org.vim.Vim", "/h/flatpak/app/org.vim.Vim",
                         true},
         "Uninstall Vim?",
         "The app (44.0 MB) is uninstalled by flatpak (flatpak uninstall --user org.vim.Vim)",
         "flatpak uninstall --user org.vim.Vim", false},
        {AppInstallation{AppInstallKind::flatpak, "org.vim.Vim", "/var/lib/flatpak/app/org.vim.Vim",
                         false},
         "Uninstall Vim?", "The app (44.0 MB) is uninstalled by flatpak (flatpak uninstall org",
         "flatpak uninstall org.vim.Vim", false},
        // Nothing tells what installed it: no size, and Delete only takes it off the menu.
        {std::nullopt, "Delete Vim?",
         "Kestrin cannot tell what installed Vim, so its size is unknown and Delete only removes "
         "it from the menu: its menu entry is moved to Kestrin's quarantine",
         std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Path and name stay the same for all the cases, so the differences in title, message and
        // command come from `installation` alone.
        InstalledApp vim = app("vim", "Vim", "/usr/share/applications/vim.desktop");
        vim.installation = c.installation;
        EXPECT_EQ(deleteAppTitle(vim), c.title);
        // Formats as "44.0 MB". The case without an installer gets the same number, and its
        // expected text still calls the size unknown.
        const std::string message = deleteAppMessage(vim, 44'000'000);
        EXPECT_TRUE(message.starts_with(c.messageStart)) << message;
        EXPECT_EQ(appRemovalCommand(vim), c.command);
        // For a package or snap the command closes the message. For a flatpak it stands in
        // parentheses within the sentence, so that case is left out here.
        if (c.command && c.byItsManager) {
            EXPECT_TRUE(message.ends_with(*c.command)) << message;
        }
        EXPECT_EQ(removedByItsManager(vim), c.byItsManager);
    }
    InstalledApp unknown = app("vim", "Vim", "/usr/share/applications/vim.desktop");
    EXPECT_TRUE(isOfUnknownOrigin(unknown));
    EXPECT_EQ(unknownAppSizeText(unknown), "unknown (nothing tells what installed it)");
    // 4'100 bytes would format as "4.10 KB". A number for an app of unknown origin would cover no
    // more than what lies at the entry, so the message must not carry one.
    EXPECT_EQ(deleteAppMessage(unknown, 4'100).find("4.10 KB"), std::string::npos);
    // Two ways for an origin to be known: a bundle path with no installation set, and a .desktop
    // entry with a package recorded for it. The lambda is called on the spot, because `app` cannot
    // set the installation itself.
    for (const auto& known :
         {app("vim", "Vim", "/opt/Vim.app"), [] {
              InstalledApp packaged = app("vim", "Vim", "/u/vim.desktop");
              packaged.installation = AppInstallation{AppInstallKind::package, "vim", "", false};
              return packaged;
          }()}) {
        EXPECT_FALSE(isOfUnknownOrigin(known)) << known.path;
        EXPECT_EQ(unknownAppSizeText(known), std::nullopt) << known.path;
    }
    InstalledApp flat = app("org.vim.Vim", "Vim", "/h/x.desktop");
    flat.installation = AppInstallation{AppInstallKind::flatpak, "org.vim.Vim", "/x", true};
    // A flatpak is uninstalled, not moved, so both buttons say "Uninstall" where the earlier
    // program's say "Delete".
    EXPECT_EQ(deleteAppOnlyLabel(flat), "Uninstall the app only");
    EXPECT_EQ(deleteWithDataLabel(flat, 3), "Uninstall the app and its data (3 items)");
}

// Return takes the least of the delete dialog's choices: what goes to the quarantine can be put
// back, an uninstall cannot.
TEST(ApplicationsText, ReturnInTheDeleteDialogNeverUninstalls) {
    // An app of unknown origin only has its menu entry moved to the quarantine, which can be
    // undone, so it keeps the app-only default as a user's own program does. A flatpak falls back
    // to cancel.
    const struct {
        std::optional<AppInstallKind> kind;
        DeleteAppDefault expected;
    } cases[] = {
        {std::nullopt, DeleteAppDefault::appOnly},
        {AppInstallKind::program, DeleteAppDefault::appOnly},
        {AppInstallKind::flatpak, DeleteAppDefault::cancel},
    };
    for (const auto& c : cases) {
        InstalledApp entry = app("org.vim.Vim", "Vim", "/h/x.desktop");
        if (c.kind) {
            entry.installation = AppInstallation{*c.kind, "org.vim.Vim", "/x", true};
        }
        EXPECT_EQ(deleteAppDefault(entry), c.expected);
    }
}

TEST(ApplicationsText, SharedNames) {

    OwnershipGraph graph;
    // "c", "d" and "e" are missing from the graph, and an application that the graph does not know
    // is shown by its identifier. At most three names are written out, so five identifiers end in
    // "and 2 more". Without a graph the identifiers are used for all of them.
    graph.apps = {app("a", "Alpha", "/opt/a"), app("b", "Beta", "/opt/b")};
    EXPECT_EQ(sharedNames({"a", "b", "c"}, &graph), "Alpha, Beta, c");
    EXPECT_EQ(sharedNames({"a", "b", "c", "d", "e"}, &graph), "Alpha, Beta, c and 2 more");
    EXPECT_EQ(sharedNames({"a"}, nullptr), "a");

    const auto edit = app("org.acme.Edit", "Edit", "/opt/edit");
    // The app's own problem comes first under its display name, "Edit". A data path is named by
    // its last component, "edit". The .config path has no entry in the map and so gets no line.
    const std::map<std::string, std::string> problems{{"/opt/edit", "It is busy."},
                                                      {"/home/u/.cache/edit", "Refused."}};
    EXPECT_EQ(appProblemLines(edit, {"/home/u/.config/edit", "/home/u/.cache/edit"}, problems),
              (std::vector<std::string>{"Edit: It is busy.", "edit: Refused."}));
}

TEST(ApplicationsText, LeftoverTextsAndVerdictColours) {
    EXPECT_TRUE(leftoverSummary(1, 0).starts_with("1 item, 0 B in total."));
    // A negative total is shown as 0 B.
    EXPECT_TRUE(leftoverSummary(0, -4).starts_with("0 items, 0 B in total."));
    EXPECT_EQ(leftoverNothingText(""), "None found.");
    // The query is quoted exactly as typed, with its trailing space.
    EXPECT_EQ(leftoverNothingText("Acme "), "Nothing matches “Acme ”.");
    EXPECT_EQ(leftoverDialogTitle("tool (acme)"), "Delete what tool (acme) left behind?");
    // An item without a measured size says so on the last line and does not claim 0 B.
    EXPECT_EQ(
        leftoverDialogMessage(OwnershipRelation::preferences, "/h/.config/tool", std::nullopt),
        "Preferences: the app's settings file.\n\n/h/.config/tool\nsize not scanned");
    EXPECT_EQ(leftoverRemovalName("tool (acme)"), "Leftover of tool (acme)");
    EXPECT_EQ(modelReasonLine(std::string()), std::nullopt);
    EXPECT_EQ(modelReasonLine(std::string("Old cache.")), "The AI: Old cache.");
    EXPECT_EQ(riskBadgeTone(RiskLevel::safe), RiskTone::good);
    EXPECT_EQ(riskBadgeTone(RiskLevel::low), RiskTone::info);
    EXPECT_EQ(riskBadgeTone(RiskLevel::medium), RiskTone::warn);
    // Medium is where the warning colour starts: low is still shown without it.
    EXPECT_FALSE(verdictLineWarns(RiskLevel::low));
    EXPECT_TRUE(verdictLineWarns(RiskLevel::medium));
    // Walks the list of relations, so one added there without a name or without an explanation
    // that ends in a full stop fails here.
    for (const auto relation : allOwnershipRelations) {
        EXPECT_FALSE(relationName(relation).empty());
        EXPECT_TRUE(explainRelation(relation).ends_with(".")) << rawValue(relation);
    }
    EXPECT_EQ(relationName(OwnershipRelation::launchAgent), "Start-up item");
    // A sandboxed application's data area is a flatpak's ~/.var/app/<id>: named so.
    EXPECT_EQ(relationName(OwnershipRelation::container), "Flatpak data folder");
}

// --- Rules -----------------------------------------------------------------------------------

TEST(ApplicationsRules, GonePathsFollowRemovedFoldersButNotSiblingsOrTheRoot) {
    // A removed folder takes everything below it along, and the match goes by whole path
    // components: "/a/bc" merely begins with the same letters as "/a/b" and stays. A compressed
    // path stands for itself alone, so "/c/file" is gone but "/c/file/inner" is not.
    const std::set<std::string> removed{"/a/b", "/x"};
    const std::set<std::string> compressed{"/c/file"};
    EXPECT_TRUE(pathIsGone("/a/b", removed, compressed));
    EXPECT_TRUE(pathIsGone("/a/b/c/d", removed, compressed));
    EXPECT_FALSE(pathIsGone("/a/bc", removed, compressed));
    EXPECT_TRUE(pathIsGone("/x/y", removed, compressed));
    EXPECT_TRUE(pathIsGone("/c/file", removed, compressed));
    EXPECT_FALSE(pathIsGone("/c/file/inner", {}, compressed));
    EXPECT_FALSE(pathIsGone("/anything", {"/"}, {})) << "the root is never tried";
}

TEST(ApplicationsRules, HomeIsExpandedForRemovalsAndLookUps) {
    // A tilde is replaced when it stands alone or is followed by a slash. "~other" means another
    // user's home in shell notation, so it must not be joined to this one.
    EXPECT_EQ(expandHome("~", "/home/u"), "/home/u");
    EXPECT_EQ(expandHome("~/.config/x", "/home/u"), "/home/u/.config/x");
    EXPECT_EQ(expandHome("/var/lib/x", "/home/u"), "/var/lib/x");
    EXPECT_EQ(expandHome("~other/x", "/home/u"), "~other/x");
}

TEST(ApplicationsRules, InstalledListFiltersAndSortsBySizeThenName) {
    const std::vector<InstalledApp> apps{
        app("org.acme.Zed", "Zed", "/opt/zed"),
        app("org.acme.alpha", "alpha", "/opt/alpha"),
        app("org.acme.Alpha2", "Alpha", "/opt/alpha2"),
        app("org.gnome.Maps", "Maps", "/usr/maps", true),
        app("org.acme.Empty", "Empty", "/opt/empty"),
        app("org.acme.Gone", "Gone", "/opt/gone"),
        app("org.acme.Big", "Big", "/opt/big"),
    };
    // Zed and the two alphas have no entry and count as unmeasured, while Empty was measured as 0.
    // Gone is dropped by the predicate below and not by its size.
    const PathSizes sizes{{"/opt/empty", 0}, {"/opt/big", 500}, {"/usr/maps", 900}};
    const PathExists exists = [](const std::string& path) { return path != "/opt/gone"; };
    // Largest first gives Big (500) and Empty (0), then the unmeasured ones by name with case
    // ignored: alpha, Alpha, Zed. Maps is missing because system apps were not asked for. With
    // them included it comes first at 900.
    EXPECT_EQ(names(installedApps(apps, "", false, sizes, exists)),
              (std::vector<std::string>{"Big", "Empty", "alpha", "Alpha", "Zed"}))
        << "size 0 before unknown; equal names keep the graph's order";
    EXPECT_EQ(names(installedApps(apps, "", true, sizes, exists)).front(), "Maps");
    EXPECT_EQ(names(installedApps(apps, "ALPHA", false, sizes, exists)),
              (std::vector<std::string>{"alpha", "Alpha"}));
    // The name "Big" does not contain this text but the identifier org.acme.Big does, so the
    // search covers identifiers too and ignores case there.
    EXPECT_EQ(names(installedApps(apps, "acme.big", false, sizes, exists)),
              (std::vector<std::string>{"Big"}));
    EXPECT_TRUE(installedApps(apps, " alpha", false, sizes, exists).empty())
        << "the query is not trimmed";

    // An entry the menus do not show is no row, and no app of the status sentence.
    auto hidden = apps;
    // Index 6 is Big, the last app in the list above. Adding an app before it would hide a
    // different one and break both expectations below.
    hidden[6].noDisplay = true;
    EXPECT_EQ(names(installedApps(hidden, "", false, sizes, exists)),
              (std::vector<std::string>{"Empty", "alpha", "Alpha", "Zed"}));
    OwnershipGraph graph;
    graph.apps = hidden;
    // Seven apps less Gone, the system's Maps and the hidden Big leave four, the same ones as in
    // the list. The arrow needs figures to be there, which holds because the graph is not null.
    EXPECT_EQ(applicationsFigures(&graph, sizes, exists, {}, {})->apps, 4);
}

TEST(ApplicationsRules, StatusFiguresCountExistingUserAppsAndVisibleLeftovers) {
    OwnershipGraph graph;
    graph.apps = {app("a", "A", "/opt/a"), app("s", "S", "/usr/s", true),
                  app("g", "G", "/opt/gone")};
    graph.orphans = {orphan("/h/.cache/x"), orphan("/h/.config/y"), orphan("/h/.local/z")};
    const PathSizes sizes{{"/opt/a", 10}, {"/usr/s", 99}, {"/h/.cache/x", 5}, {"/h/.config/y", 7}};
    const PathExists exists = [](const std::string& path) { return path != "/opt/gone"; };
    // One app counts, A with 10 bytes: S belongs to the system and G no longer exists. Of the
    // three leftovers, the one below the removed /h/.config drops out. The remaining two count as
    // items, but z was never measured and adds nothing, so the total is the 5 bytes of x.
    EXPECT_EQ(applicationsFigures(&graph, sizes, exists, {"/h/.config"}, {}),
              (ApplicationsFigures{1, 10, 2, 5}));
    // No graph gives no figures instead of zeros, and the status sentence turns that into its
    // "Reading" text.
    EXPECT_EQ(applicationsFigures(nullptr, sizes, exists, {}, {}), std::nullopt);
}

TEST(ApplicationsRules, TabRequestsOfOtherSectionsAreLeftAlone) {
    EXPECT_EQ(requestedTab(TabRequest{AppSection::apps, 1}), 1);
    // The index is returned as it came, so this rule does not check whether such a tab exists.
    EXPECT_EQ(requestedTab(TabRequest{AppSection::apps, 7}), 7);
    EXPECT_EQ(requestedTab(TabRequest{AppSection::activity, 1}), std::nullopt);
    EXPECT_EQ(requestedTab(std::nullopt), std::nullopt);
}

TEST(ApplicationsRules, DataDeletedWithAnAppIsItsOwnSureDataAsAbsolutePaths) {
    const auto edit = app("org.acme.Edit", "Edit", "/opt/edit");
    AppDependencies deps;
    deps.found = true;
    deps.app = edit;
    // One item for each reason to keep or leave data: the .cache path is of low confidence and the
    // shared one belongs to another application as well, so both stay on disk. A missing size is
    // no reason to leave an item, so /var/lib/edit is taken.
    deps.items = {dataItem("~/.config/edit", 10), dataItem("~/.cache/edit", 5, Confidence::low),
                  dataItem("~/.local/share/shared", 7, Confidence::high, {"org.other"}),
                  dataItem("/var/lib/edit", std::nullopt)};
    EXPECT_EQ(dataToDeleteWith(edit, deps, "/home/u"),
              (std::vector<std::string>{"/home/u/.config/edit", "/var/lib/edit"}));
    EXPECT_TRUE(dataToDeleteWith(app("org.other", "Other", "/opt/o"), deps, "/home/u").empty())
        << "an answer for another application";
    // An answer that names no application cannot be matched to the one being deleted, so nothing
    // is offered although `found` is still true.
    deps.app.reset();
    EXPECT_TRUE(dataToDeleteWith(edit, deps, "/home/u").empty());
    EXPECT_TRUE(dataToDeleteWith(edit, std::nullopt, "/home/u").empty());
    // Listing the paths does not need the application that was just cleared, and it expands the
    // tilde in the same way.
    EXPECT_EQ(dependencyPaths(deps, "/home/u").front(), "/home/u/.config/edit");
}

TEST(ApplicationsRules, SizeFactsAndDataOrder) {
    const auto edit = app("org.acme.Edit", "Edit", "/opt/edit");
    EXPECT_EQ(appSizeFacts(edit, std::nullopt, {}), std::nullopt);
    // The values are the app's own bytes, its data's bytes and their sum. Before the dependencies
    // arrive, the scanned size of the app's path stands alone.
    EXPECT_EQ(appSizeFacts(edit, std::nullopt, {{"/opt/edit", 300}}),
              (AppSizeFacts{300, std::nullopt, 300}));
    AppDependencies deps;
    deps.bundleBytes = 1'000;
    deps.attributedBytes = 50;
    // The size in the answer wins over the scanned 300, so the sum is 1'000 + 50 = 1'050.
    EXPECT_EQ(appSizeFacts(edit, deps, {{"/opt/edit", 300}}), (AppSizeFacts{1'000, 50, 1'050}));
    deps.bundleBytes.reset();
    deps.attributedBytes = 0;
    // Without a size in the answer the scanned one is used again, and -3 is raised to 0.
    // Attributed data of 0 bytes is reported as none.
    EXPECT_EQ(appSizeFacts(edit, deps, {{"/opt/edit", -3}}), (AppSizeFacts{0, std::nullopt, 0}));

    // "a" and "c" tie at 5 and keep the order they were given in. The item without a size goes
    // last.
    const auto ordered = dataItemsBySize(
        {dataItem("unsized", std::nullopt), dataItem("a", 5), dataItem("b", 9), dataItem("c", 5)});
    std::vector<std::string> paths;
    for (const auto& item : ordered) {
        paths.push_back(item.path);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"b", "a", "c", "unsized"}));
    // Only shared items are added up, and one without a size adds nothing: 4 from "s", 0 from "t",
    // while "u" is shared with nobody.
    EXPECT_EQ(sharedBytes({dataItem("s", 4, Confidence::high, {"x"}),
                           dataItem("t", std::nullopt, Confidence::high, {"x"}), dataItem("u", 9)}),
              4);
}

TEST(ApplicationsRules, LeftoversHideGoneItemsAndSortStably) {
    OwnershipGraph graph;
    graph.orphans = {orphan("/h/unmeasured"), orphan("/h/zero"), orphan("/h/big"),
                     orphan("/a/b/inside"),   orphan("/a/bc"),   orphan("/h/also-big"),
                     orphan("/h/compressed")};
    // The two items of 40 bytes check that ties keep the graph's order. An unmeasured leftover
    // ranks equal to a measured 0, so "/h/unmeasured" stays before "/h/zero", unlike in the
    // installed list, where 0 comes before unknown.
    const PathSizes sizes{{"/h/zero", 0}, {"/h/big", 40}, {"/h/also-big", 40}, {"/a/bc", 1}};
    const auto leftovers = visibleLeftovers(&graph, sizes, {"/a/b"}, {"/h/compressed"});
    std::vector<std::string> paths;
    for (const auto& each : leftovers.visible) {
        paths.push_back(each.path);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/h/big", "/h/also-big", "/a/bc", "/h/unmeasured",
                                               "/h/zero"}));
    // 40 + 40 + 1, the visible items that have a size.
    EXPECT_EQ(leftovers.totalBytes, 81);

    CleanupProposal first;
    first.path = "/h/big";
    first.modelReason = "First.";
    CleanupProposal second = first;
    second.modelReason = "Second.";
    // When two proposals name the same path, the first one's reason is kept.
    EXPECT_EQ(modelReasons({first, second}).at("/h/big"), "First.");
}

} // namespace
} // namespace orvane
