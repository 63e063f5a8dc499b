/*
 * Pins the exact sentences AppDescriber::describe gives for an application: its kind, what it is,
 * the list of facts and the removal advice. Tests mostly call the fixture's describe(), which puts
 * the other installed apps into a shared graph and passes on a fixed clock and places built around
 * a temporary home folder. That graph lives through a whole test: its apps are replaced by each
 * such call, while owned items stay until the test changes them. Texts are compared whole and
 * facts often by position, so a change in wording or order shows up here.
 */
#include "InventoryTestSupport.hpp"
#include "OrvaneStorage/Inventory/AppDescriber.hpp"
#include "Support/TemporaryFolder.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using Info = AppDescriber::InfoDictionary;
using Value = platform::PropertyListValue;

// Seconds in a day, kept as a double so that tests can ask for part of one: 1.5 * day is 129600
// seconds.
constexpr double day = 86400;
// A fixed clock: ages are counted back from it, so the expected day and month counts do not depend
// on when the tests run.
const Date now(1'700'000'000);

// Fills in just the path and the relation. Despite the name it also makes items that are not jobs,
// such as a cache folder, to show that those are not counted as background jobs.
OwnedItem job(std::string path, OwnershipRelation relation) {
    OwnedItem item;
    item.path = std::move(path);
    item.relation = relation;
    return item;
}

// Makes an ordinary, validly signed, non-system app. Without a path, "Tool" becomes
// "/opt/Tool.app".
InstalledApp app(std::string bundleID, std::string name, std::string path = "",
                 std::optional<std::string> version = std::nullopt) {
    InstalledApp result;
    result.bundleID = std::move(bundleID);
    // Moved before the default path is built, which is why the path is put together from
    // result.name: the parameter may be empty by then.
    result.name = std::move(name);
    // A bundle in one of the application folders here, which gets no location line.
    result.path = path.empty() ? "/opt/" + result.name + ".app" : std::move(path);
    result.version = std::move(version);
    // A test that wants another signature status has to set it on the result.
    result.signature.status = SignatureStatus::valid;
    return result;
}

Info info(std::initializer_list<std::pair<const char*, Value::Storage>> entries) {
    Info result;
    // Each entry is copied, because the elements of an initializer list are const and cannot be
    // moved from.
    for (auto entry : entries) {
        result.emplace(entry.first, Value(std::move(entry.second)));
    }
    return result;
}

class AppDescriberTest : public ::testing::Test {
protected:
    // Calls the static function with "running" fixed to false. The default dictionary is empty but
    // present, which is different from nullopt: with nullopt the property list is read from the
    // bundle on disk, as the last test shows.
    AppDescription describe(const InstalledApp& described, std::vector<InstalledApp> others = {},
                            Info dictionary = {}, std::optional<Date> lastUsed = std::nullopt,
                            const AppDescriber::LastUsedOf& lastUsedOf = {}) {
        // Replaces whatever the previous call left, so a call without others describes an app that
        // has no neighbours. graph.owned is untouched and still counts in the next call.
        graph.apps = std::move(others);
        return AppDescriber::describe(described, graph, lastUsed, false, now, dictionary,
                                      lastUsedOf, places);
    }

    // Has to stay above places, whose initializer reads this folder's path: members are
    // initialized in the order they are declared.
    testing::TemporaryFolder home;
    // The lookup answers nothing for whatever name it is asked, so no setting of the machine
    // reaches the tests this way. The home folders then come out as .local/share and .config below
    // the temporary home.
    platform::PlaceMap places{home.string(), [](std::string_view) { return std::nullopt; }};
    // gtest builds a new fixture for each test, so changes made here do not carry over to another
    // test.
    OwnershipGraph graph = OwnershipGraph::empty();
};

// The rows show which source wins. A known identifier supplies the text, the system flag supplies
// the kind, and the dictionary decides for apps that have neither. LSUIElement counts as the
// string "1" but not as "YES", and a category without a phrase of its own, such as kids-games,
// falls back to the general sentence.
TEST_F(AppDescriberTest, KindAndWhatFromKnownRowsSystemBackgroundAndCategory) {
    struct Case {
        InstalledApp described;
        Info dictionary;
        const char* kind;
        const char* what;
    };
    auto system = app("com.example.tool", "Tool", "/System/Applications/Tool.app");
    system.isSystem = true;
    // Both known and part of the system, so the two sources compete: the kind comes from the flag
    // and the text from the known identifier. Its path is the default one in /opt, so the flag
    // alone marks it as the system's.
    auto systemKnown = app("com.google.keystone.agent", "Keystone");
    systemKnown.isSystem = true;
    const Case cases[] = {
        {app("com.Adobe.acc.AdobeCreativeCloud", "CC"),
         {},
         "Suite manager",
         "Adobe Creative Cloud desktop app: installs, updates and licenses the Adobe apps and "
         "shows the Creative Cloud tray icon."},
        {app("com.adobe.accmac.accfindersync.extension", "Sync"),
         {},
         "File manager extension",
         "Adobe Content Synchronizer: the file manager extension that draws sync badges on "
         "Creative Cloud Files and adds its menu items. It belongs to Core Sync."},
        {app("com.adobe.accmac.helper", "Helper"),
         {},
         "Background helper",
         "A component of Adobe Creative Cloud's file sync."},
        {systemKnown,
         {},
         "Part of the system",
         "Google Software Update (Keystone): keeps Chrome and other Google apps up to date."},
        {system,
         {},
         "Part of the system",
         "Comes with the system and is installed and updated with it."},
        {app("com.example.menu", "Menu"), info({{"LSUIElement", std::string("1")}}),
         "Background helper",
         "Has no window or taskbar icon of its own: it runs in the background for another app or "
         "as an icon in the panel's tray."},
        {app("com.example.bg", "Bg"), info({{"LSBackgroundOnly", true}}), "Background helper",
         "Has no window or taskbar icon of its own: it runs in the background for another app or "
         "as an icon in the panel's tray."},
        {app("com.example.yes", "Yes"), info({{"LSUIElement", std::string("YES")}}), "Application",
         "An app you open yourself."},
        {app("com.example.util", "Util"),
         info({{"LSApplicationCategoryType", std::string("public.app-category.utilities")}}),
         "Application", "A utility you open yourself."},
        {app("com.example.kids", "Kids"),
         info({{"LSApplicationCategoryType", std::string("public.app-category.kids-games")}}),
         "Application", "An app you open yourself."},
    };
    // The identifier differs in every row, so it is enough to tell which one failed.
    for (const auto& testCase : cases) {
        const auto description = describe(testCase.described, {}, testCase.dictionary);
        EXPECT_EQ(description.kind, testCase.kind) << testCase.described.bundleID;
        EXPECT_EQ(description.what, testCase.what) << testCase.described.bundleID;
    }
    // Known or not, a system app gets the refusal and no advice on deleting it.
    EXPECT_EQ(describe(systemKnown).removal, "Cannot be removed: it is part of the system.");
}

// A desktop entry's menu categories give the phrase; the most telling one wins whatever the
// entry's order, and a category the phrases do not know gives none.
TEST_F(AppDescriberTest, MenuCategoriesOfADesktopEntryGiveItsPhrase) {
    // Several rows hold two categories that could each give a phrase. Development wins over the
    // Utility listed before it, Finance over Office, and Game over Utility. Network with
    // InstantMessaging gives the social phrase, while Network with WebBrowser gives none, so the
    // general sentence is used.
    const struct {
        std::vector<std::string> categories;
        const char* what;
    } cases[] = {
        {{"Development", "IDE"}, "A developer tool you open yourself."},
        {{"Utility", "TextEditor", "Development"}, "A developer tool you open yourself."},
        {{"Office", "Finance"}, "A finance app you open yourself."},
        {{"Office", "WordProcessor"}, "A productivity app you open yourself."},
        {{"Game", "Utility"}, "A game you open yourself."},
        {{"AudioVideo", "Audio", "Player"}, "A music app you open yourself."},
        {{"AudioVideo", "Video", "Player"}, "A video app you open yourself."},
        {{"Graphics", "RasterGraphics"}, "A graphics and design app you open yourself."},
        {{"Network", "InstantMessaging"}, "A social app you open yourself."},
        {{"Education", "Geography"}, "An education app you open yourself."},
        {{"Network", "WebBrowser"}, "An app you open yourself."},
        {{}, "An app you open yourself."},
    };
    for (const auto& c : cases) {
        // The identifier and name are the same in each row, which leaves the categories as the
        // sole reason for a different sentence.
        auto entry = app("org.example.tool", "Tool", "/usr/share/applications/tool.desktop");
        entry.categories = c.categories;
        EXPECT_EQ(describe(entry).what, c.what) << c.categories.size();
    }
    // A bundle's own category comes first.
    auto bundle = app("com.example.util", "Util");
    // Set against the utilities category in the dictionary: if the menu category won, the answer
    // would be "A game you open yourself."
    bundle.categories = {"Game"};
    EXPECT_EQ(describe(bundle, {},
                       info({{"LSApplicationCategoryType",
                              std::string("public.app-category.utilities")}}))
                  .what,
              "A utility you open yourself.");
}

TEST_F(AppDescriberTest, MakerAndLocationFacts) {
    // Longer than the 90 characters the maker line keeps. With two spaces in front, the expected
    // 90 letters also prove the order: trimming comes before cutting, or just 88 letters would
    // remain.
    const std::string copyright(120, 'c');
    auto facts = describe(app("com.example.x", "X"), {},
                          info({{"NSHumanReadableCopyright", "  " + copyright + "\n"}}))
                     .facts;
    ASSERT_FALSE(facts.empty());
    EXPECT_EQ(facts[0], "Maker: " + std::string(90, 'c'));

    home.makeFolder(".local/share/JetBrains");
    facts = describe(app("com.jetbrains.toolbox", "Toolbox"), {},
                     info({{"NSHumanReadableCopyright", std::string(" \n ")}}))
                .facts;
    EXPECT_EQ(facts, std::vector<std::string>{"Maker: JetBrains"});
    // Here the name is made from the identifier's second part: the hyphen becomes a space and each
    // word gets a capital.
    EXPECT_EQ(describe(app("com.red-giant.suite", "Suite")).facts,
              std::vector<std::string>{"Maker: Red Giant"});
    // An identifier of two parts names no maker. The cases below use "x.y" for the same reason, so
    // that a location line would be the single fact.
    EXPECT_TRUE(describe(app("local.tool", "Tool")).facts.empty());

    EXPECT_EQ(describe(app("x.y", "Adobe Photoshop 2024",
                           "/Applications/Adobe Photoshop 2024/Adobe Photoshop 2024.app"))
                  .facts,
              std::vector<std::string>{"Installed as part of “Adobe Photoshop 2024”"});
    // The application folders here are the desktop-entry folders (the system's, the user's,
    // flatpak's and snap's exports) and /opt; a subfolder of one is a suite's own.
    for (const std::string& entry : std::vector<std::string>{
             "/usr/share/applications/gimp.desktop", "/usr/local/share/applications/t.desktop",
             "/var/lib/flatpak/exports/share/applications/org.gimp.GIMP.desktop",
             home.string() + "/.local/share/flatpak/exports/share/applications/org.x.X.desktop",
             home.string() + "/.local/share/applications/m.desktop",
             "/var/lib/snapd/desktop/applications/vlc_vlc.desktop", "/opt/tool.desktop"}) {
        // Each of these entries lies directly in an application folder, so there is no suite to
        // name.
        EXPECT_TRUE(describe(app("x.y", "A", entry)).facts.empty()) << entry;
    }
    // The nearest folder is the one named: "Programs", not the "wine" above it.
    EXPECT_EQ(
        describe(app("x.y", "Foo", "/usr/share/applications/wine/Programs/Foo.desktop")).facts,
        std::vector<std::string>{"Installed as part of “Programs”"});
    // Nothing macOS alone has is an application folder here.
    for (const std::string& folder : std::vector<std::string>{
             "/Applications", home.string() + "/Applications", "/System/Applications"}) {
        const auto standard = AppDescriber::standardApplicationFolders(places);
        EXPECT_EQ(std::find(standard.begin(), standard.end(), folder), standard.end()) << folder;
    }
}

// Makers' folders are looked for in the application data folders here, then the system's,
// then where applications are installed; never in a macOS folder.
TEST_F(AppDescriberTest, MakerRootsAreThePlacesHere) {
    // Pins the start and the end of the list. What lies between may vary, apart from the checks in
    // the loop.
    const auto roots = AppDescriber::makerRoots(places);
    // An assertion that stops the test, because the next check reads up to begin() + 4 and would
    // run past the end of a shorter list.
    ASSERT_GE(roots.size(), 4U);
    EXPECT_EQ(std::vector<std::string>(roots.begin(), roots.begin() + 4),
              (std::vector<std::string>{home.string() + "/.local/share", home.string() + "/.config",
                                        "/var/lib", "/usr/share/applications"}));
    EXPECT_EQ(roots.back(), "/opt");
    for (const auto& root : roots) {
        EXPECT_EQ(root.find("Library"), std::string::npos) << root;
        EXPECT_NE(root, "/Applications");
    }
}

// Goes through the facts one kind at a time, changing the graph between calls, so the order of the
// steps matters.
TEST_F(AppDescriberTest, SameMakerJobsRunningLastOpenedAndSignature) {
    std::vector<InstalledApp> makers;
    // Seven apps against a limit of five names: the line lists Acme 1 to Acme 5 and sums up the
    // rest as "and 2 more".
    for (int i = 1; i <= 7; ++i) {
        makers.push_back(app("com.acme.app" + std::to_string(i), "Acme " + std::to_string(i)));
    }
    // Shares the maker's prefix but must not be counted; otherwise the line would end in "and 3
    // more".
    auto system = app("com.acme.system", "Acme System");
    system.isSystem = true;
    makers.push_back(system);
    const auto described = app("com.acme.main", "Acme Main");
    home.makeFolder(".config/Acme");
    auto facts = describe(described, makers).facts;
    ASSERT_EQ(facts.size(), 2U);
    EXPECT_EQ(facts[0], "Maker: Acme");
    EXPECT_EQ(facts[1], "Other apps from the same maker on this computer: Acme 1, Acme 2, Acme 3, "
                        "Acme 4, Acme 5 and 2 more");
    // Keeps Acme 1 to Acme 5 and drops the system app too. Exactly five names fit, so the line has
    // no "and more" ending.
    makers.resize(5);
    EXPECT_EQ(
        describe(described, makers).facts.at(1),
        "Other apps from the same maker on this computer: Acme 1, Acme 2, Acme 3, Acme 4, Acme 5");

    // Keyed by bundle identifier. The agent is counted and the cache is not, hence "1 background
    // job". The entry survives the following calls, because describe() replaces just the apps.
    graph.owned["com.acme.main"] = {job("/a", OwnershipRelation::launchAgent),
                                    job("/b", OwnershipRelation::caches)};
    EXPECT_EQ(describe(described).facts.at(1),
              "Starts by itself: 1 background job launch it at login or boot");
    EXPECT_EQ(describe(described).removal,
              "Can be removed. Delete its background jobs too, or they keep trying to start it.");
    // A daemon counts like an agent, which takes the number from 1 to 2 and makes the noun plural.
    graph.owned["com.acme.main"].push_back(job("/c", OwnershipRelation::launchDaemon));
    EXPECT_EQ(describe(described).facts.at(1),
              "Starts by itself: 2 background jobs launch it at login or boot");
    graph.owned.clear();

    // The calls to come bypass the fixture's describe(), so the apps are emptied by hand.
    graph.apps = {};
    auto unsignedApp = app("local.x", "X");
    // The full comparison of the facts below shows that an unsigned app gets no line about its
    // signature.
    unsignedApp.signature.status = SignatureStatus::unsigned_;
    // Called directly because the fixture's helper cannot say that an app is running. An age of
    // 1.5 days counts as one whole day and reads "in the last day".
    const auto running = AppDescriber::describe(
        unsignedApp, graph, Date(now.secondsSince1970 - 1.5 * day), true, now, Info{}, {}, places);
    EXPECT_EQ(running.facts,
              (std::vector<std::string>{"Running right now", "Opened in the last day"}));
    EXPECT_EQ(running.removal, "Can be removed if you no longer use it. Its data stays unless you "
                               "choose to remove that as well.");
    // Below 60 days the age is given in days, so 45 stays 45. From there on it is given in months:
    // 400 / 30 is 13.3, shown as 13.
    const std::pair<double, const char*> opened[] = {{45, "Last opened about 45 days ago"},
                                                     {400, "Last opened about 13 months ago"}};
    for (const auto& [days, line] : opened) {
        EXPECT_EQ(
            describe(app("local.x", "X"), {}, {}, Date(now.secondsSince1970 - days * day)).facts,
            std::vector<std::string>{line});
    }
}

// The two copies have different identifiers and the same name, so it is the name that makes them
// versions of one app. The advice depends on whether the described copy is the newest and, if not,
// on how long ago it was opened.
TEST_F(AppDescriberTest, OtherVersionsAndTheirAdvice) {
    const auto old =
        app("com.apple.logic10", "Logic Pro", "/Applications/Logic Pro 10.app", "10.7");
    const auto current =
        app("com.apple.logic11", "Logic Pro", "/Applications/Logic Pro 11.app", "11.0");
    const std::vector<InstalledApp> installed{old, current};
    // Gives the last use of the other versions; that of the described app is passed separately. It
    // knows just the newer copy, by its path.
    const auto lastUsedOf = [&](const std::string& path) -> std::optional<Date> {
        if (path == current.path) {
            return Date(now.secondsSince1970 - 3 * day);
        }
        return std::nullopt;
    };

    // 120 days is 4 months of 30 days, long enough ago for the advice that it can go.
    auto description =
        describe(old, installed, {}, Date(now.secondsSince1970 - 120 * day), lastUsedOf);
    EXPECT_EQ(description.facts.back(),
              "Other version installed: Logic Pro (11.0), newer, last opened 3 days ago");
    EXPECT_EQ(description.removal,
              "Logic Pro is newer and also installed. Usually only the newest version is needed; "
              "keep this one only if an older project, plugin or preset still needs it. You last "
              "opened it about 4 months ago, so it can most likely go.");
    // Without a lookup the line on the other version ends after "newer". Ten days counts as recent
    // use and gives the cautious advice; the tests fix no limit between 10 and 120 days.
    description = describe(old, installed, {}, Date(now.secondsSince1970 - 10 * day));
    EXPECT_EQ(description.facts.back(), "Other version installed: Logic Pro (11.0), newer");
    EXPECT_EQ(description.removal,
              "Logic Pro is newer and also installed. Usually only the newest version is needed; "
              "keep this one only if an older project, plugin or preset still needs it. You opened "
              "it 10 days ago, so check what you used it for before removing it.");
    // No record of use leads to the same conclusion as a use long ago, with its own reason.
    EXPECT_EQ(
        describe(old, installed).removal,
        "Logic Pro is newer and also installed. Usually only the newest version is needed; "
        "keep this one only if an older project, plugin or preset still needs it. There is no "
        "record of you opening it, so it can most likely go.");

    // Seen from the newest copy, the count of 2 includes the copy itself, and one older version
    // takes the singular wording.
    description = describe(current, installed);
    EXPECT_EQ(description.facts.back(), "Other version installed: Logic Pro (10.7), older");
    EXPECT_EQ(description.removal,
              "This is the newest of the 2 installed versions: keep it. The older one is only "
              "needed while an old project, plugin or preset still depends on it.");

    // A third copy with an equal version number. It does not stop the described copy from being
    // called the newest, and it is listed before the older one although it comes last in the
    // input.
    const auto same = app("com.apple.logic", "Logic Pro", "/Applications/Logic Pro.app", "11.0");
    description = describe(current, {old, current, same});
    EXPECT_EQ(description.facts.back(),
              "Other versions installed: Logic Pro (11.0), same version; Logic Pro (10.7), older");
    EXPECT_EQ(description.removal,
              "This is the newest of the 3 installed versions: keep it. The older ones are only "
              "needed while an old project, plugin or preset still depends on them.");
}

TEST_F(AppDescriberTest, HelpersServeTheirMakersOrdinaryApps) {
    // Nothing in the dictionary marks these two as helpers; their identifiers do.
    const auto helper = app("com.adobe.coresync.plist", "Core Sync");
    const auto photoshop = app("com.adobe.Photoshop", "Adobe Photoshop");
    const auto otherHelper = app("com.adobe.ccxprocess", "CCXProcess");
    // CCXProcess comes from the same maker but is a helper itself, so Photoshop is the one app
    // named as served.
    auto description = describe(helper, {helper, photoshop, otherHelper});
    EXPECT_EQ(description.removal,
              "It serves Adobe Photoshop. Removing only this piece breaks that feature, and the "
              "maker's installer usually puts it back. To get rid of it for good, remove those "
              "apps too.");
    // With just another helper left, the advice says nothing needs it, yet the facts still list
    // CCXProcess among the maker's apps.
    description = describe(helper, {helper, otherHelper});
    EXPECT_EQ(
        description.removal,
        "No other app from this maker is installed, so nothing here needs it any more. It can "
        "go; delete its background jobs with it so it is not restarted.");
    EXPECT_EQ(description.facts.at(1),
              "Other apps from the same maker on this computer: CCXProcess");

    // A background helper with versions still gets the helper advice.
    const auto agent1 = app("com.example.agent", "Sync Agent", "/Applications/A1.app", "1.0");
    // A newer version of the same name, which would normally bring the advice on versions. The
    // helper advice takes precedence, and the newer copy is not counted as an app being served.
    const auto agent2 = app("com.example.agent2", "Sync Agent", "/Applications/A2.app", "2.0");
    EXPECT_EQ(
        describe(agent1, {agent1, agent2}, info({{"LSUIElement", true}})).removal,
        "No other app from this maker is installed, so nothing here needs it any more. It can "
        "go; delete its background jobs with it so it is not restarted.");
}

// The bundle lies in "Tools" below the home folder, which is no application folder, so its
// location becomes a fact next to the maker and category read from disk.
TEST_F(AppDescriberTest, ReadsTheBundlesOwnPropertyListWhenNoneIsGiven) {
    const std::string bundle = home.string() + "/Tools/Thing.app";
    testing::writePlist(bundle + "/Contents/Info.plist",
                        {testing::text("CFBundleIdentifier", "com.example.thing"),
                         testing::text("LSApplicationCategoryType", "public.app-category.games"),
                         testing::text("NSHumanReadableCopyright", "© Example Ltd")});
    graph.apps = {};
    // The nullopt in the dictionary's place is what makes describe() open Contents/Info.plist; the
    // fixture's helper would pass an empty dictionary and the file would be ignored.
    const auto description =
        AppDescriber::describe(app("com.example.thing", "Thing", bundle), graph, std::nullopt,
                               false, now, std::nullopt, {}, places);
    EXPECT_EQ(description.what, "A game you open yourself.");
    EXPECT_EQ(description.facts,
              (std::vector<std::string>{"Maker: © Example Ltd", "Installed as part of “Tools”"}));
}

} // namespace
} // namespace orvane
