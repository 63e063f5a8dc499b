#include "OrvaneStorage/Guard/CleanupGuard.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "Support/LinuxDesktopHome.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// A Debian/GNOME desktop home with everything of the shared fixture in it.
class LinuxDesktopKeepsTest : public ::testing::Test {
protected:
    LinuxDesktopKeepsTest()
        : desktop(std::filesystem::canonical(folder.path()) / "home",
                  std::filesystem::canonical(folder.path()) / "system") {
        desktop.everything();
    }

    std::string home() const { return desktop.home().string(); }

    // The inventory of the fixture's desktop entries, as the tool reads this system's.
    AppInventory inventory() const {
        AppInventory::Options options;
        options.applicationDirectories = std::vector<AppInventory::ApplicationDirectory>{};
        options.systemLibrary = std::nullopt;
        options.desktopEntryDirectories = std::vector<std::string>{
            desktop.systemEntries(), desktop.at(".local/share/flatpak/exports/share/applications"),
            desktop.userEntries()};
        return AppInventory(home(), options);
    }

    testing::TemporaryFolder folder;
    testing::LinuxDesktopHome desktop;
};

// What the user can never get back from a cleanup: mail, contacts, calendars and their
// accounts; the user's flatpak installation; Maven's server passwords. Each is protected
// with a title that says what it is, and so is everything inside it.
TEST_F(LinuxDesktopKeepsTest, MailTheFlatpakInstallationAndMavenPasswordsAreProtected) {
    struct Case {
        const char* path;
        const char* title;
    };
    const std::string mail = "Mail, Messages, Notes, Calendar and Contacts";
    const std::string software = "Software installed by the package manager";
    const std::string credentials = "Credentials and keys";
    const Case cases[] = {
        {".local/share/evolution", mail.c_str()},
        {".local/share/evolution/mail/local", mail.c_str()},
        {".local/share/evolution/addressbook/system/contacts.db", mail.c_str()},
        {".config/evolution", mail.c_str()},
        {".local/share/akonadi", mail.c_str()},
        {".local/share/local-mail", mail.c_str()},
        {".local/share/kontact", mail.c_str()},
        {".local/share/gnome-notes", mail.c_str()},
        {".local/share/bijiben", mail.c_str()},
        {".config/goa-1.0", mail.c_str()},
        {".var/app/org.gnome.Evolution/data/evolution/mail", mail.c_str()},
        {".local/share/flatpak", software.c_str()},
        {".local/share/flatpak/app/org.mozilla.firefox", software.c_str()},
        {".local/share/flatpak/exports/share/applications", software.c_str()},
        {".m2/settings.xml", credentials.c_str()},
        {".m2/settings-security.xml", credentials.c_str()},
    };
    const RuleEngine engine(home());
    for (const Case& c : cases) {
        const Classification verdict = engine.classify(desktop.at(c.path), true);
        EXPECT_EQ(verdict.risk, RiskLevel::protected_) << c.path;
        EXPECT_EQ(verdict.title, c.title) << c.path;
    }
    // The cache Evolution rebuilds is an ordinary cache, and Maven's repository is
    // downloaded again; the folder that holds the passwords says so.
    EXPECT_EQ(engine.classify(desktop.at(".cache/evolution"), true).ruleID, "mac.user-caches");
    EXPECT_EQ(engine.classify(desktop.at(".m2/repository"), true).ruleID, "dev.maven.repo");
    EXPECT_EQ(engine.protectedInside(desktop.at(".m2"), false, 4, 20000),
              "Credentials and keys (~/.m2/settings.xml)");
}

// Rootless Docker's volumes and the desktop's settings database are the user's own data:
// offered for a decision, never pre-selected.
TEST_F(LinuxDesktopKeepsTest, ContainerVolumesAndDesktopSettingsAreTheUsersOwnData) {
    const RuleEngine engine(home());
    for (const auto& [path, rule] : {std::pair{".local/share/docker", "user.docker-data"},
                                     std::pair{".config/dconf", "mac.preferences"}}) {
        const Classification verdict = engine.classify(desktop.at(path), true);
        EXPECT_EQ(verdict.ruleID, rule) << path;
        CleanupGuard::Input input;
        input.path = desktop.at(path);
        input.home = home();
        input.classification = verdict;
        const auto guard = CleanupGuard::reason(input);
        ASSERT_TRUE(guard) << path;
        EXPECT_TRUE(guard->starts_with("Your own data (")) << *guard;
    }
}

// The package manager's folder is no application's data, whatever the applications it
// installed are called; each flatpak application owns its data by its id.
TEST_F(LinuxDesktopKeepsTest, TheFlatpakInstallationBelongsToNoApplication) {
    const OwnershipGraph graph = inventory().buildGraph();
    for (const auto& [id, name] : testing::LinuxDesktopHome::flatpakApps()) {
        ASSERT_TRUE(graph.app(id)) << id;
        const auto owners = graph.owners(desktop.at(".var/app/" + id + "/cache"));
        ASSERT_FALSE(owners.empty()) << id;
        EXPECT_EQ(owners.front().bundleID, id);
        EXPECT_EQ(owners.front().confidence, Confidence::high);
    }
    EXPECT_TRUE(graph.owners(desktop.at(".local/share/flatpak")).empty());
    EXPECT_TRUE(graph.owners(desktop.at(".local/share/flatpak/repo")).empty());
    EXPECT_FALSE(graph.orphan(desktop.at(".local/share/flatpak")));
}

} // namespace
} // namespace orvane
