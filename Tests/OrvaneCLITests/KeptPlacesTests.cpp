#include "KestrinSession.hpp"

#include <gtest/gtest.h>
#include <set>

namespace orvane::testing {
namespace {

// A home folder holding what a Linux user keeps (browser and mail profiles, keyrings) and
// what the tool always refuses to touch (its own data, the trash), each large enough to be a
// candidate.
class KeptPlacesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto shared = session.whyTemporaryFoldersAreShared()) {
            GTEST_SKIP() << *shared;
        }
        const std::string blob(1'200'000, 'k');
        for (const char* file : {
                 ".mozilla/firefox/abc.default-release/logins.json",
                 ".mozilla/firefox/abc.default-release/key4.db",
                 ".config/google-chrome/Default/Login Data",
                 ".config/google-chrome/Default/Cookies",
                 ".config/chromium/Default/Cookies",
                 ".config/BraveSoftware/Brave-Browser/Default/Cookies",
                 ".thunderbird/xyz.default/Mail/Inbox",
                 ".local/share/keyrings/login.keyring",
                 ".password-store/mail.gpg",
                 ".pki/nssdb/cert9.db",
                 ".local/share/Trash/files/old.bin",
                 ".local/share/Kestrin/leftover.bin",
                 ".cache/SomeTool/blob.bin",
             }) {
            session.writeFile(session.home() + "/" + file, blob);
        }
        // The tool's data folder is the one in the home folder, as for a real user.
        for (std::string& variable : session.environment()) {
            if (variable.starts_with("XDG_DATA_HOME=")) {
                variable = "XDG_DATA_HOME=" + session.home() + "/.local/share";
            }
        }
    }

    // The home-relative paths that `cleanup list --all` offers after a scan of the home.
    std::set<std::string> offered() const {
        const auto scanned = session.run({"scan", "home"});
        EXPECT_EQ(scanned.status, 0) << scanned.out << scanned.err;
        const auto listed = session.run({"cleanup", "list", "--all", "--no-duplicates"});
        EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
        std::set<std::string> paths;
        if (const auto* items = listed.json()["items"]->arrayValue()) {
            for (const auto& item : *items) {
                paths.insert(*item["path"]->stringValue());
            }
        }
        return paths;
    }

    KestrinSession session;
};

TEST_F(KeptPlacesTest, ProfilesKeyringsAndWhatIsAlwaysRefusedAreNotOffered) {
    const std::set<std::string> paths = offered();
    EXPECT_TRUE(paths.contains("~/.cache/SomeTool")) << "the ordinary cache is offered";
    for (const std::string kept :
         {"~/.mozilla", "~/.config/google-chrome", "~/.config/chromium", "~/.config/BraveSoftware",
          "~/.thunderbird", "~/.local/share/keyrings", "~/.password-store", "~/.pki", "~/.local",
          "~/.local/share", "~/.local/share/Kestrin", "~/.config"}) {
        for (const std::string& path : paths) {
            EXPECT_FALSE((path == kept || path.starts_with(kept + "/")) &&
                         !path.starts_with("~/.local/share/Trash/"))
                << path << " is offered";
        }
    }
    // The trash stays; only what it holds is offered.
    for (const std::string& path : paths) {
        EXPECT_FALSE(path.starts_with("~/.local/share/Trash") &&
                     path != "~/.local/share/Trash/files")
            << path << " is offered";
    }
}

TEST_F(KeptPlacesTest, RemovingAProfileOrKeyringIsRefused) {
    const auto result = session.run({"remove", session.home() + "/.mozilla",
                                     session.home() + "/.local/share/keyrings", "--confirm"});
    // Nothing of what was asked was done: status 1, with the document that says why.
    ASSERT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_TRUE(result.json()["moved_to_quarantine"]->arrayValue()->empty()) << result.out;
    EXPECT_EQ(result.json()["problems"]->arrayValue()->size(), 2U) << result.out;
    EXPECT_TRUE(std::filesystem::exists(session.home() + "/.mozilla/firefox"));
    EXPECT_TRUE(std::filesystem::exists(session.home() + "/.local/share/keyrings/login.keyring"));
}

} // namespace
} // namespace orvane::testing
