#include "KestrinSession.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace orvane::testing {
namespace {

// A home reached through a link, as "/home → var/home" gives it (Fedora Silverblue, or an
// administrator's link to a larger disk): HOME names the link, as it does there, and paths are
// typed as the shell expands "~". The tool works in the resolved home, so an item is removed,
// listed and put back under its resolved path, while a link below the home is still refused.
// Once with the data folder in its default place below the home, once with XDG_DATA_HOME
// through the link too.
TEST(LinkedHome, AnItemTypedThroughTheLinkIsRemovedListedAndPutBack) {
    for (const bool dataHomeThroughTheLink : {false, true}) {
        SCOPED_TRACE(dataHomeThroughTheLink ? "XDG_DATA_HOME through the link"
                                            : "the default data folder");
        KestrinSession session;
        const std::string real = std::filesystem::canonical(session.home()).string();
        const std::string linked = session.root() / "linked";
        std::filesystem::create_directory_symlink("home", linked);
        for (auto& variable : session.environment()) {
            if (variable.starts_with("HOME=")) {
                variable = "HOME=" + linked;
            } else if (variable.starts_with("XDG_DATA_HOME=")) {
                variable = dataHomeThroughTheLink ? "XDG_DATA_HOME=" + linked + "/.local/share"
                                                  : "KESTRIN_TEST_UNUSED=";
            }
        }
        session.writeFile(real + "/Downloads/f.txt", "kept");
        std::filesystem::create_directory_symlink("Downloads", real + "/Elsewhere");

        const auto refused = session.run({"remove", linked + "/Elsewhere/f.txt", "--confirm"});
        EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
        const JSONValue* why = refused.json()["problems"]->arrayValue()->at(0)["why"];
        ASSERT_NE(why, nullptr) << refused.out;
        EXPECT_NE(why->stringValue()->find("symbolic link"), std::string::npos) << refused.out;
        EXPECT_EQ(KestrinSession::readFile(real + "/Downloads/f.txt"), "kept");

        const auto removed = session.run({"remove", linked + "/Downloads/f.txt", "--confirm"});
        ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
        const auto& moved = *removed.json()["moved_to_quarantine"]->arrayValue();
        ASSERT_EQ(moved.size(), 1u) << removed.out;
        EXPECT_EQ(*moved[0]["path"]->stringValue(), real + "/Downloads/f.txt");
        EXPECT_FALSE(std::filesystem::exists(real + "/Downloads/f.txt"));
        EXPECT_TRUE(std::filesystem::is_directory(real + "/.local/share/Kestrin/Quarantine"));

        const auto listed = session.run({"quarantine", "list"});
        ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
        const auto& items = *listed.json()["items"]->arrayValue();
        ASSERT_EQ(items.size(), 1u) << listed.out;
        EXPECT_EQ(*items[0]["path"]->stringValue(), real + "/Downloads/f.txt");

        const std::string id =
            std::to_string(static_cast<long long>(*moved[0]["quarantine_id"]->numberValue()));
        const auto restored = session.run({"quarantine", "restore", id});
        ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
        EXPECT_EQ(KestrinSession::readFile(real + "/Downloads/f.txt"), "kept");
    }
}

} // namespace
} // namespace orvane::testing
