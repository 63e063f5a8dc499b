#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "OrvaneStorage/Scanner/PrivacyProtectedLocations.hpp"
#include "OrvaneStorage/Scanner/ScanLocations.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(RuleEngine, SystemDataAreasEndWithTheTemporaryRootWhenGiven) {
    EXPECT_EQ(RuleEngine::userTempRoot(), std::nullopt);
    const std::vector<std::string> fixed = RuleEngine::systemDataAreas(std::nullopt);
    ASSERT_EQ(fixed.size(), 10U);
    EXPECT_EQ(fixed.front(), "/Library/Caches");
    EXPECT_EQ(fixed[5], "/private/var/log");
    EXPECT_EQ(fixed.back(), "/Library/LaunchDaemons");
    const auto withTemp = RuleEngine::systemDataAreas(std::string("/private/var/folders/ab/cd"));
    ASSERT_EQ(withTemp.size(), 11U);
    EXPECT_EQ(withTemp.back(), "/private/var/folders/ab/cd");
    EXPECT_EQ(ScanLocations::systemData(), fixed);
}

struct PackageCase {
    const char* name;
    bool isPackage;
};

TEST(ScanLocations, PackageNames) {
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
    EXPECT_EQ(ScanLocations::packageExtensions().size(), 39U);
}

TEST(ScanLocations, RootsOfEachKind) {
    EXPECT_TRUE(ScanLocations::roots(ScanKind::custom, "/home/me").empty());

    const std::vector<std::string> volume = {"/Users",   "/Applications", "/Library",
                                             "/private", "/opt",          "/usr/local"};
    EXPECT_EQ(ScanLocations::roots(ScanKind::fullVolume, "/home/me"), volume);
    EXPECT_EQ(ScanLocations::roots(ScanKind::fullVolume, "/root"), volume);

    const std::vector<std::string> system = ScanLocations::systemData();
    for (const std::string home : {"/home/me", "/root"}) {
        const auto quick = ScanLocations::roots(ScanKind::quick, home);
        ASSERT_EQ(quick.size(), 10U + system.size());
        EXPECT_EQ(quick.front(), home + "/Library/Caches");
        EXPECT_EQ(quick[7], home + "/Library/Group Containers");
        EXPECT_EQ(quick[8], home + "/.cache");
        EXPECT_EQ(quick[9], home + "/.local/share/Trash");
        EXPECT_TRUE(std::equal(system.begin(), system.end(), quick.begin() + 10));

        const auto full = ScanLocations::roots(ScanKind::fullHome, home);
        ASSERT_EQ(full.size(), 1U + system.size());
        EXPECT_EQ(full.front(), home);
    }

    const auto developer = ScanLocations::roots(ScanKind::developer, "/home/me");
    ASSERT_EQ(developer.size(), 24U);
    EXPECT_EQ(developer[1], "/home/me/Library/Caches");
    EXPECT_EQ(developer[22], "/opt/homebrew/Caskroom");
    EXPECT_EQ(developer[23], "/home/me/Library/Caches/Homebrew");

    const auto ai = ScanLocations::roots(ScanKind::aiTools, "/home/me");
    ASSERT_EQ(ai.size(), 14U);
    EXPECT_EQ(ai.front(), "/home/me/.claude");
    EXPECT_EQ(ai.back(), "/home/me/Library/Caches/claude-cli-nodejs");
}

TEST(PrivacyProtectedLocations, TwentyTwoFoldersUnderTheHomeFolder) {
    const auto paths = PrivacyProtectedLocations::paths("/home/me");
    ASSERT_EQ(paths.size(), 22U);
    EXPECT_EQ(paths.front(), "/home/me/Desktop");
    EXPECT_EQ(paths[9], "/home/me/Library/Containers");
    EXPECT_EQ(paths.back(), "/home/me/Library/Application Support/com.apple.TCC");
}

} // namespace
} // namespace orvane
