/*
 * Pins the folder lists that RuleEngine, ScanLocations and PrivacyProtectedLocations hand out,
 * along with the rule for package names. The lists are compared in order, so moving an entry fails
 * a test just as removing one does. They are derived from a home folder, or from a PlaceMap built
 * on one, plus the user's temporary root, which comes from TMPDIR. That variable belongs to the
 * whole process, so a test that changes it has to put it back for the ones that follow.
 */
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "OrvaneStorage/Scanner/PrivacyProtectedLocations.hpp"
#include "OrvaneStorage/Scanner/ScanLocations.hpp"
#include "Support/TemporaryRootScope.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using Strings = std::vector<std::string>;

// The lookup finds no variable whatever the name, so the map falls back to its defaults below the
// given home, and the settings of the machine running the test cannot shift the expected paths.
platform::PlaceMap mapWithoutVariables(const std::string& home) {
    return platform::PlaceMap(home, [](std::string_view) { return std::optional<std::string>(); });
}

// A given temporary root is added at the end and moves nothing: ten fixed areas become eleven,
// with the root last.
TEST(RuleEngine, SystemDataAreasEndWithTheTemporaryRootWhenGiven) {
    const std::vector<std::string> fixed = RuleEngine::systemDataAreas(std::nullopt);
    ASSERT_EQ(fixed.size(), 10U);
    EXPECT_EQ(fixed.front(), "/Library/Caches");
    EXPECT_EQ(fixed[5], "/private/var/log");
    EXPECT_EQ(fixed.back(), "/Library/LaunchDaemons");
    const auto withTemp = RuleEngine::systemDataAreas(std::string("/private/var/folders/ab/cd"));
    ASSERT_EQ(withTemp.size(), 11U);
    EXPECT_EQ(withTemp.back(), "/private/var/folders/ab/cd");
}

TEST(RuleEngine, TemporaryRootIsTheUsersTemporaryFolder) {
    const char* saved = std::getenv("TMPDIR");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv or
    // unsetenv has run.
    const std::optional<std::string> before =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    // A null tmpdir stands for the variable being unset, which is a different case from an empty
    // value.
    struct Case {
        const char* tmpdir;
        const char* root;
    };
    // Unset, empty and relative values all fall back to /tmp. An absolute value is kept without
    // its trailing slashes, however many there are: "/var/tmp//" gives "/var/tmp".
    const Case cases[] = {{nullptr, "/tmp"},
                          {"", "/tmp"},
                          {"relative/tmp", "/tmp"},
                          {"/run/user/1000/", "/run/user/1000"},
                          {"/var/tmp//", "/var/tmp"}};
    for (const Case& c : cases) {
        if (c.tmpdir == nullptr) {
            ::unsetenv("TMPDIR");
        } else {
            ::setenv("TMPDIR", c.tmpdir, 1);
        }
        // EXPECT rather than ASSERT matters here: an ASSERT would leave the function on a failure
        // and skip the code below that restores TMPDIR.
        EXPECT_EQ(RuleEngine::userTempRoot(), std::optional<std::string>(c.root))
            << (c.tmpdir ? c.tmpdir : "(unset)");
    }
    // A variable that was unset is removed again rather than set to an empty string.
    if (before) {
        ::setenv("TMPDIR", before->c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

TEST(RuleEngine, SystemDataPlacesAreTheLinuxFolders) {
    const Strings expected = {"/var/cache",
                              "/var/log",
                              "/var/cache/apt/archives",
                              "/var/lib",
                              "/Library/Developer",
                              "/Users/Shared",
                              "/usr/share/applications",
                              "/usr/local/share/applications",
                              "/var/lib/flatpak/exports/share/applications",
                              "/home/me/.local/share/flatpak/exports/share/applications",
                              "/home/me/.local/share/applications",
                              "/var/lib/snapd/desktop/applications",
                              "/opt",
                              "/etc/systemd/user",
                              "/etc/xdg/autostart",
                              "/etc/systemd/system"};
    const auto map = mapWithoutVariables("/home/me");
    // Without a temporary root the list also leaves out /var/tmp and /tmp; they come in only
    // together with a root.
    EXPECT_EQ(RuleEngine::systemDataPlaces(map, std::nullopt), expected);
    Strings withTemp = expected;
    withTemp.insert(withTemp.end(), {"/var/tmp", "/tmp", "/run/user/7"});
    EXPECT_EQ(RuleEngine::systemDataPlaces(map, std::string("/run/user/7")), withTemp);
    // With /tmp as the user's root the folder must not appear twice. The list then has 18 entries,
    // the 16 fixed ones plus /var/tmp and /tmp, instead of 19.
    withTemp.pop_back();
    EXPECT_EQ(RuleEngine::systemDataPlaces(map, std::string("/tmp")), withTemp);
    // Both sides read TMPDIR in the same process, so this holds whatever the variable is set to on
    // the machine.
    EXPECT_EQ(ScanLocations::systemData(map),
              RuleEngine::systemDataPlaces(map, RuleEngine::userTempRoot()));
}

TEST(ScanLocations, OnDemandRootsAreTheCachesAndTemporaryFolders) {
    const auto map = mapWithoutVariables("/home/me");
    {
        // The inner block ends this scope before the next one begins, so the two settings do not
        // overlap. With no root set, the fallback /tmp is already in the list and is not repeated.
        const testing::TemporaryRootScope unset(std::nullopt);
        EXPECT_EQ(ScanLocations::onDemandRoots(map),
                  (Strings{"/var/cache", "/home/me/.cache", "/var/tmp", "/tmp"}));
    }
    // A root that is not yet in the list goes to the end, after the shared temporary folders.
    const testing::TemporaryRootScope own(std::string("/run/user/7/tmp"));
    EXPECT_EQ(ScanLocations::onDemandRoots(map),
              (Strings{"/var/cache", "/home/me/.cache", "/var/tmp", "/tmp", "/run/user/7/tmp"}));
}

struct PackageCase {
    const char* name;
    bool isPackage;
};

TEST(ScanLocations, PackageNames) {
    // Only the last extension counts, in any mix of upper and lower case, and there must be
    // something before its dot: archive.tar.pkg is a package, while .app alone is not. A trailing
    // space belongs to the extension, so "x.app " does not match.
    const PackageCase cases[] = {
        {"Safari.app", true},      {"Tool.APP", true},   {"Thing.aPp", true},
        {"Proj.xcodeproj", true},  {"App.dSYM", true},   {"App.DSYM", true},
        {"archive.tar.pkg", true}, {".app", false},      {"app", false},
        {"Folder.", false},        {"notes.txt", false}, {"", false},
        {".hidden.app", true},     {"x.vst3", true},     {"x.app ", false},
    };
    for (const PackageCase& c : cases) {
        EXPECT_EQ(ScanLocations::isPackageName(c.name), c.isPackage) << c.name;
    }
    // Holds the size of the extension list, so adding or dropping an extension needs a change here
    // even when no name above is affected.
    EXPECT_EQ(ScanLocations::packageExtensions().size(), 39U);
}

TEST(ScanLocations, RootsOfEachKind) {
    // A custom scan has no folders of its own, so its list is empty rather than falling back to
    // the home folder.
    EXPECT_TRUE(ScanLocations::roots(ScanKind::custom, "/home/me").empty());

    const auto volume = ScanLocations::roots(ScanKind::fullVolume, mapWithoutVariables("/home/me"));
    // The list is not reduced to its topmost folders: /home/me stands at the end although /home
    // comes first, and the application folders below the home are listed as well.
    const Strings volumeExpected = {"/home",
                                    "/usr/share/applications",
                                    "/usr/local/share/applications",
                                    "/var/lib/flatpak/exports/share/applications",
                                    "/home/me/.local/share/flatpak/exports/share/applications",
                                    "/home/me/.local/share/applications",
                                    "/var/lib/snapd/desktop/applications",
                                    "/opt",
                                    "/Library",
                                    "/var",
                                    "/etc",
                                    "/tmp",
                                    "/usr/local",
                                    "/home/me"};
    EXPECT_EQ(volume, volumeExpected);

    // The second home lies outside /home, which shows that the paths are built from the home given
    // and not from a fixed parent folder.
    for (const std::string home : {"/home/me", "/root"}) {
        const auto map = mapWithoutVariables(home);
        // Taken from the same call the roots are made with, so the comparison does not depend on
        // the TMPDIR of the machine.
        const Strings system = ScanLocations::systemData(map);
        const auto quick = ScanLocations::roots(ScanKind::quick, map);
        const Strings ownExpected = {home + "/.cache",
                                     home + "/.local/state",
                                     home + "/.local/share/Trash",
                                     home + "/Library/Developer",
                                     home + "/Downloads",
                                     home + "/.local/share",
                                     home + "/.config",
                                     home + "/.var/app",
                                     home + "/snap",
                                     home + "/Library/Group Containers"};
        // Has to stop the test on a mismatch, because the std::equal calls below walk quick
        // without checking where it ends.
        ASSERT_EQ(quick.size(), ownExpected.size() + system.size());
        EXPECT_TRUE(std::equal(ownExpected.begin(), ownExpected.end(), quick.begin()));
        // The system folders start right after the home's own. The 10 is the length of ownExpected
        // and has to change along with that list.
        EXPECT_TRUE(std::equal(system.begin(), system.end(), quick.begin() + 10));

        const auto full = ScanLocations::roots(ScanKind::fullHome, map);
        // A full scan names the home once as a whole in place of the ten single folders, followed
        // by the same system folders.
        ASSERT_EQ(full.size(), 1U + system.size());
        EXPECT_EQ(full.front(), home);
    }

    const auto developer = ScanLocations::roots(ScanKind::developer, mapWithoutVariables("/h"));
    // All but one of these lie below the home; the Caskroom folder has a fixed place under
    // /home/linuxbrew whatever the home is. Folders inside others are kept, such as
    // /h/.cache/Homebrew next to /h/.cache.
    const Strings developerExpected = {"/h/Library/Developer",
                                       "/h/.cache",
                                       "/h/.npm",
                                       "/h/.pnpm-store",
                                       "/h/Library/pnpm",
                                       "/h/.yarn",
                                       "/h/.cargo",
                                       "/h/.rustup",
                                       "/h/.gradle",
                                       "/h/.m2",
                                       "/h/.android",
                                       "/h/.cocoapods",
                                       "/h/Library/Android",
                                       "/h/.docker",
                                       "/h/.local/share/docker",
                                       "/h/Projects",
                                       "/h/Developer",
                                       "/h/Code",
                                       "/h/src",
                                       "/h/Work",
                                       "/h/go",
                                       "/home/linuxbrew/.linuxbrew/Caskroom",
                                       "/h/.cache/Homebrew"};
    EXPECT_EQ(developer, developerExpected);

    const auto ai = ScanLocations::roots(ScanKind::aiTools, mapWithoutVariables("/h"));
    // Five names, from Claude to com.openai.chat, come as a pair, with the folder in .local/share
    // directly before the one in .config. Unlike a quick scan, this kind adds no system folders.
    const Strings aiExpected = {"/h/.claude",
                                "/h/.codex",
                                "/h/.cursor",
                                "/h/.vscode",
                                "/h/.ollama",
                                "/h/.lmstudio",
                                "/h/.cache/lm-studio",
                                "/h/.cache/huggingface",
                                "/h/.local/share/Claude",
                                "/h/.config/Claude",
                                "/h/.local/share/Cursor",
                                "/h/.config/Cursor",
                                "/h/.local/share/Code",
                                "/h/.config/Code",
                                "/h/.local/share/LM Studio",
                                "/h/.config/LM Studio",
                                "/h/.local/share/com.openai.chat",
                                "/h/.config/com.openai.chat",
                                "/h/.cache/claude-cli-nodejs"};
    EXPECT_EQ(ai, aiExpected);
}

TEST(PrivacyProtectedLocations, TwentyTwoFoldersUnderTheHomeFolder) {
    const auto paths = PrivacyProtectedLocations::paths(mapWithoutVariables("/home/me"));
    // Stops the test when the number is wrong, since the fixed indexes below would otherwise read
    // the wrong entries or run past the end.
    ASSERT_EQ(paths.size(), 30U);
    EXPECT_EQ(paths.front(), "/home/me/Desktop");
    EXPECT_EQ(paths[4], "/home/me/Videos");
    // The mail stores of the desktop's mail programs, and the snaps' folders beside flatpak's.
    EXPECT_EQ(paths[6], "/home/me/.local/share/evolution");
    // The entries are checked by position, so a folder inserted further up shifts each index after
    // it; one added before Maildir, for example, moves that from 11 to 12.
    EXPECT_EQ(paths[11], "/home/me/Maildir");
    EXPECT_EQ(paths[14], "/home/me/.var/app");
    EXPECT_EQ(paths[15], "/home/me/snap");
    EXPECT_EQ(paths[16], "/home/me/Library/Group Containers");
    EXPECT_EQ(paths[25], "/home/me/.local/share/contacts");
    EXPECT_EQ(paths.back(), "/home/me/.config/com.apple.TCC");
}

} // namespace
} // namespace orvane
