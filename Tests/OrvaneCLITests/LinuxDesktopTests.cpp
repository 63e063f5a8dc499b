#include "KestrinSession.hpp"
#include "Support/LinuxDesktopHome.hpp"

#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace orvane::testing {
namespace {

// The tool run by a user of a Debian/GNOME desktop: mail in Evolution, applications from
// flatpak and behind launcher scripts, developer and desktop state, and what removed
// programs left.
class LinuxDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto shared = session.whyTemporaryFoldersAreShared()) {
            GTEST_SKIP() << *shared;
        }
        desktop.everything().settled();
        // The data folder is the one in the home folder, as for a real user: it holds the
        // user's flatpak installation and its exported entries.
        for (std::string& variable : session.environment()) {
            if (variable.starts_with("XDG_DATA_HOME=")) {
                variable = "XDG_DATA_HOME=" + session.home() + "/.local/share";
            }
        }
    }

    // What `cleanup list --all` offers after a scan of the home, by home-relative path.
    std::map<std::string, JSONValue> offered() const {
        const auto scanned = session.run({"scan", "home"});
        EXPECT_EQ(scanned.status, 0) << scanned.out << scanned.err;
        const auto listed = session.run({"cleanup", "list", "--all", "--no-duplicates"});
        EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
        std::map<std::string, JSONValue> items;
        if (const auto* list = listed.json()["items"]->arrayValue()) {
            for (const auto& item : *list) {
                items.emplace(*item["path"]->stringValue(), item);
            }
        }
        return items;
    }

    KestrinSession session;
    LinuxDesktopHome desktop{session.home(), session.systemRoot()};
};

TEST_F(LinuxDesktopTest, MailTheFlatpakInstallationAndPasswordsAreNeverOffered) {
    const auto items = offered();
    EXPECT_TRUE(items.contains("~/.cache/evolution")) << "Evolution's cache is offered";
    for (const std::string kept : {"~/.local/share/evolution", "~/.config/evolution",
                                   "~/.local/share/flatpak", "~/.m2/settings.xml"}) {
        for (const auto& [path, item] : items) {
            EXPECT_FALSE(path == kept || path.starts_with(kept + "/")) << path << " is offered";
        }
    }
    // The folder that holds the passwords is shown, and says it cannot go as a whole.
    if (const auto m2 = items.find("~/.m2"); m2 != items.end()) {
        EXPECT_FALSE(*m2->second["removable_now"]->boolValue());
        EXPECT_TRUE(m2->second["guard"]->stringValue()->starts_with("Holds Credentials and keys"));
    }
    // Container volumes and the desktop's settings are the user's own to decide on.
    for (const std::string own : {"~/.local/share/docker", "~/.config/dconf"}) {
        const auto item = items.find(own);
        ASSERT_NE(item, items.end()) << own;
        EXPECT_TRUE(item->second["guard"]->stringValue()->starts_with("Your own data ("))
            << own << ": " << item->second.serialized();
    }
}

TEST_F(LinuxDesktopTest, RemovingMailTheFlatpakInstallationOrPasswordsIsRefused) {
    const std::vector<std::string> kept = {
        desktop.at(".local/share/evolution"), desktop.at(".config/evolution"),
        desktop.at(".local/share/flatpak"), desktop.at(".m2/settings.xml")};
    std::vector<std::string> arguments = {"remove"};
    arguments.insert(arguments.end(), kept.begin(), kept.end());
    arguments.emplace_back("--confirm");
    const auto result = session.run(arguments);
    ASSERT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_TRUE(result.json()["moved_to_quarantine"]->arrayValue()->empty()) << result.out;
    EXPECT_EQ(result.json()["problems"]->arrayValue()->size(), kept.size()) << result.out;
    for (const std::string& path : kept) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
    EXPECT_NE(result.out.find("Protected: Software installed by the package manager."),
              std::string::npos)
        << result.out;
}

// The System Data list says what removal would do: package state is listed as not
// removable with its reason, and another user's temporary files are not listed at all.
TEST_F(LinuxDesktopTest, SystemDataCallsPackageStateNotRemovableAndHidesOthersTemporaryFiles) {
    for (const char* file : {"var/lib/dpkg/available", "var/cache/apt/pkgcache.bin",
                             "var/lib/postgresql/15/main/base.db", "var/cache/fontconfig/x"}) {
        LinuxDesktopHome::write(desktop.system(file),
                                std::string(LinuxDesktopHome::blobBytes, 'p'));
    }
    LinuxDesktopHome::write(desktop.system("var/lib/dpkg/info/postgresql-15.list"),
                            "/.\n/var\n/var/lib\n/var/lib/postgresql\n");
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        desktop.temporaryEntriesOf(65534, {"someone-elses"});
    }
    const auto result = session.run({"system-data"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    std::map<std::string, JSONValue> items;
    for (const auto& item : *result.json()["items"]->arrayValue()) {
        items.emplace(*item["path"]->stringValue(), item);
    }
    for (const auto& [path, reason] :
         {std::pair{"/var/lib/dpkg", "dpkg belongs to the package manager"},
          std::pair{"/var/cache/apt", "apt belongs to the package manager"},
          std::pair{"/var/lib/postgresql", "it belongs to the installed package postgresql-15"}}) {
        const auto item = items.find(path);
        ASSERT_NE(item, items.end()) << path << result.out;
        EXPECT_FALSE(*item->second["removable"]->boolValue()) << path;
        EXPECT_TRUE(item->second["why_not"]->stringValue()->starts_with(reason))
            << item->second.serialized();
    }
    ASSERT_TRUE(items.contains("/var/cache/fontconfig"));
    EXPECT_TRUE(*items.at("/var/cache/fontconfig")["removable"]->boolValue());
    EXPECT_FALSE(items.contains("/tmp/someone-elses")) << result.out;
}

} // namespace
} // namespace orvane::testing
