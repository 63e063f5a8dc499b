#include "DesktopHomeRuns.hpp"
#include "KestrinSession.hpp"
#include "Support/HeldDataHome.hpp"
#include "Support/LinuxDesktopHome.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace orvane::testing {
namespace {

// The tool on a home whose folders hold more than their places say: each row of
// `cleanup list --all`, and each item `remove` moves, says what it holds.
class HeldDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto shared = session.whyTemporaryFoldersAreShared()) {
            GTEST_SKIP() << *shared;
        }
        HeldDataHome(desktop).everything();
        desktop.settled();
        DesktopHomeRuns::useDataFolderOfTheHome(session);
    }

    std::map<std::string, JSONValue> offered() const { return DesktopHomeRuns::offered(session); }
    // What `remove --confirm` of the home-relative paths moved, by full path; fails the test
    // when nothing moved.
    std::map<std::string, JSONValue> removed(const std::vector<std::string>& paths) const {
        const auto result = DesktopHomeRuns::removing(session, desktop, paths);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        return DesktopHomeRuns::moved(result);
    }
    static std::string text(const JSONValue& item, const char* key) {
        const auto* said = item[key] ? item[key]->stringValue() : nullptr;
        return said != nullptr ? *said : std::string();
    }

    KestrinSession session;
    LinuxDesktopHome desktop{session.home(), session.systemRoot()};
};

// A row's title, risk, consequence and the opening of its guard; null where the case does
// not say, "" where there is none.
struct RowCase {
    const char* path;
    const char* title;
    const char* risk;
    const char* consequence;
    const char* guardStart;
};

TEST_F(HeldDataTest, EachRowSaysWhatItHolds) {
    const std::string poetry = "Poetry's downloads and the virtual environments of your projects; "
                               "each project's environment is recreated with `poetry install` in "
                               "the project.";
    const RowCase cases[] = {
        // A cache folder that holds environments is what they are, and says so.
        {"~/.cache/pypoetry", "Poetry cache and environments", "low", poetry.c_str(), ""},
        {"~/.cache/pypoetry/virtualenvs/proj-AbCdEf12-py3.11", "Poetry virtual environments", "low",
         "Recreated with `poetry install` in the owning project.", ""},
        // Caches of their own beside what their programs keep for the user.
        {"~/.nuget/packages", "NuGet packages", "safe", "", ""},
        {"~/.config/obs-studio/plugin_config/obs-browser/Cache", "OBS browser-source cache", "safe",
         "", ""},
        {"~/.emacs.d/eln-cache", "Emacs native-compilation cache", "safe", "", ""},
        {"~/.config/BraveSoftware/Brave-Browser/Default/Service Worker/CacheStorage",
         "Brave service-worker cache", "low", "", ""},
        // Folders named by their applications, whose entries are installed.
        {"~/.config/obs-studio", nullptr, "high", nullptr, "The data folder of OBS Studio: "},
        {"~/.emacs.d", nullptr, "high", nullptr, "The data folder of Emacs: "},
        {"~/.local/share/Anki2", nullptr, "high", nullptr, "The data folder of Anki: "},
        {"~/.local/share/DaVinciResolve", nullptr, "high", nullptr,
         "The data folder of DaVinci Resolve: "},
        // What the trash holds, never ticked by itself.
        {"~/.local/share/Trash/files", "Trash", "low",
         "Already discarded by you; emptying it cannot be undone.", ""},
        // The user's fonts and launcher, as what they are.
        {"~/.local/share/fonts", "Fonts you installed", "high",
         "Fonts you added yourself; apps can no longer use them once they are gone.",
         "Your own data (fonts you installed)"},
        {"~/.local/share/applications/custom.desktop", "Menu entry that starts an app", "high",
         "Without it the app no longer shows in the menu; the app itself stays installed.",
         "Your own data (menu entry that starts an app)"},
    };
    const auto items = offered();
    for (const RowCase& c : cases) {
        const auto found = items.find(c.path);
        ASSERT_NE(found, items.end()) << c.path << " is not offered";
        const JSONValue& row = found->second;
        if (c.title != nullptr) {
            EXPECT_EQ(text(row, "title"), c.title) << row.serialized();
        }
        EXPECT_EQ(text(row, "risk"), c.risk) << row.serialized();
        if (c.consequence != nullptr) {
            EXPECT_EQ(text(row, "consequence"), c.consequence) << row.serialized();
        }
        EXPECT_TRUE(text(row, "guard").starts_with(c.guardStart)) << row.serialized();
        if (std::string_view(c.guardStart).empty()) {
            EXPECT_EQ(text(row, "guard"), "") << row.serialized();
        }
        EXPECT_NE(text(row, "tier"), "recommended") << c.path;
    }
    // The folders that only hold the caches are no caches.
    EXPECT_NE(text(items.at("~/.nuget"), "category"), "packageCache");
    EXPECT_GE(*items.at("~/.local/share/Trash/files")["bytes"]->numberValue(),
              2.0 * LinuxDesktopHome::blobBytes);
}

// Emptying the trash takes the records of what it holds with it, and both come back.
TEST_F(HeldDataTest, TheTrashGoesWithItsRecords) {
    const std::string info = desktop.at(".local/share/Trash/info");
    const auto moved = removed({".local/share/Trash/files"});
    ASSERT_TRUE(moved.contains(desktop.at(".local/share/Trash/files")));
    EXPECT_EQ(text(moved.at(desktop.at(".local/share/Trash/files")), "consequence"),
              "Already discarded by you; emptying it cannot be undone.");
    EXPECT_TRUE(moved.contains(info));
    EXPECT_FALSE(std::filesystem::exists(info + "/old-report.pdf.trashinfo"));
    EXPECT_TRUE(std::filesystem::is_directory(desktop.at(".local/share/Trash")));

    const auto listed = session.run({"quarantine", "list"});
    std::vector<std::string> ids;
    for (const auto& held : *listed.json()["items"]->arrayValue()) {
        EXPECT_EQ(text(held, "title"), "Trash") << held.serialized();
        ids.push_back(std::to_string(static_cast<std::int64_t>(*held["id"]->numberValue())));
    }
    ASSERT_EQ(ids.size(), 2U) << listed.out;
    std::vector<std::string> restore = {"quarantine", "restore"};
    restore.insert(restore.end(), ids.begin(), ids.end());
    const auto restored = session.run(restore);
    ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
    EXPECT_TRUE(std::filesystem::exists(info + "/old-report.pdf.trashinfo"));
    EXPECT_EQ(std::filesystem::file_size(desktop.at(".local/share/Trash/files/drafts/a.odt")),
              LinuxDesktopHome::blobBytes);
}

// One item taken out of the trash takes its own record with it, and no other.
TEST_F(HeldDataTest, AnItemOfTheTrashGoesWithItsOwnRecord) {
    const std::string info = desktop.at(".local/share/Trash/info");
    const auto moved = removed({".local/share/Trash/files/old-report.pdf"});
    ASSERT_TRUE(moved.contains(desktop.at(".local/share/Trash/files/old-report.pdf")));
    EXPECT_TRUE(moved.contains(info + "/old-report.pdf.trashinfo"));
    EXPECT_FALSE(std::filesystem::exists(info + "/old-report.pdf.trashinfo"));
    EXPECT_TRUE(std::filesystem::exists(info + "/drafts.trashinfo"));

    const auto listed = session.run({"quarantine", "list"});
    std::vector<std::string> restore = {"quarantine", "restore"};
    for (const auto& held : *listed.json()["items"]->arrayValue()) {
        restore.push_back(std::to_string(static_cast<std::int64_t>(*held["id"]->numberValue())));
    }
    ASSERT_EQ(restore.size(), 4U) << listed.out;
    const auto restored = session.run(restore);
    ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
    EXPECT_TRUE(std::filesystem::exists(info + "/old-report.pdf.trashinfo"));
    EXPECT_TRUE(std::filesystem::exists(desktop.at(".local/share/Trash/files/old-report.pdf")));
}

// A data folder that holds the user's own work says that removing it loses that work, not
// that it resets the app; removing a path inside it says the same.
TEST_F(HeldDataTest, TheUsersOwnWorkIsToldAsLost) {
    struct Case {
        // The row, the path removed inside it, and what the row holds.
        const char* row;
        const char* removed;
        std::string guard;
    };
    const auto losing = [](const std::string& app, const std::string& what,
                           const std::string& where) {
        return "The data folder of " + app + ": removing it loses " + what + " (~/" + where +
               "), so it is never pre-selected.";
    };
    const Case cases[] = {
        {".local/share/waydroid", ".local/share/waydroid/data",
         losing("Waydroid", "the Android system's data: its messages, photos and apps",
                ".local/share/waydroid/data")},
        {".local/share/krita", ".local/share/krita/paintoppresets",
         losing("Krita", "your own brush presets", ".local/share/krita/paintoppresets")},
        {".config/GIMP", ".config/GIMP/2.10/scripts",
         losing("GNU Image Manipulation Program", "your own brushes", ".config/GIMP/2.10/brushes")},
        {".local/share/PrismLauncher",
         ".local/share/PrismLauncher/instances/1.20.4/.minecraft/saves",
         losing("Prism Launcher", "your Minecraft worlds",
                ".local/share/PrismLauncher/instances/1.20.4/.minecraft/saves")},
        {".local/share/gnucash", ".local/share/gnucash/books/household.gnucash",
         losing("GnuCash", "your accounting books",
                ".local/share/gnucash/books/household.gnucash")},
        {".local/share/Anki2", ".local/share/Anki2/User 1",
         losing("Anki", "your flash cards", ".local/share/Anki2/User 1/collection.anki2")},
    };
    const auto items = offered();
    for (const Case& c : cases) {
        const auto row = items.find("~/" + std::string(c.row));
        ASSERT_NE(row, items.end()) << c.row << " is not offered";
        EXPECT_EQ(text(row->second, "guard"), c.guard) << row->second.serialized();
        EXPECT_NE(text(row->second, "tier"), "recommended") << c.row;
    }

    std::vector<std::string> paths;
    for (const Case& c : cases) {
        paths.emplace_back(c.removed);
    }
    const auto moved = removed(paths);
    for (const Case& c : cases) {
        const auto entry = moved.find(desktop.at(c.removed));
        ASSERT_NE(entry, moved.end()) << c.removed;
        EXPECT_EQ(text(entry->second, "guard"), c.guard) << c.removed;
    }
}

// What removing a path costs is said beside it as it moves.
TEST_F(HeldDataTest, RemovingSaysWhatIsLost) {
    struct Case {
        const char* path;
        const char* consequence;
        const char* guardStart;
    };
    const Case cases[] = {
        {".cache/pypoetry/virtualenvs", "Recreated with `poetry install` in the owning project.",
         ""},
        {".local/share/applications/custom.desktop",
         "Without it the app no longer shows in the menu; the app itself stays installed.",
         "Your own data (menu entry that starts an app)"},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        paths.emplace_back(c.path);
    }
    const auto moved = removed(paths);
    for (const Case& c : cases) {
        const auto entry = moved.find(desktop.at(c.path));
        ASSERT_NE(entry, moved.end()) << c.path;
        EXPECT_EQ(text(entry->second, "consequence"), c.consequence) << c.path;
        EXPECT_TRUE(text(entry->second, "guard").starts_with(c.guardStart))
            << entry->second.serialized();
        EXPECT_FALSE(std::filesystem::exists(desktop.at(c.path))) << c.path;
    }
}

// The evidence a model reads says of Visual Studio Code's two folders what the rows say: its
// one entry is installed, and so is an app of its vendor.
TEST_F(HeldDataTest, OneApplicationsFoldersAgreeOnIt) {
    ASSERT_EQ(session.run({"scan", "home"}).status, 0);
    const std::string exported = (session.root().path() / "evidence.jsonl").string();
    const auto result = session.run({"export-evidence", exported, "home"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    std::map<std::string, JSONValue> evidence;
    std::ifstream lines(exported);
    for (std::string line; std::getline(lines, line);) {
        const JSONValue record = JSONValue::parse(line);
        evidence.emplace(*(*record["evidence"])["path"]->stringValue(), record);
    }
    for (const char* folder : {"~/.vscode", "~/.config/Code"}) {
        ASSERT_TRUE(evidence.contains(folder)) << folder;
        const JSONValue& said = *evidence.at(folder)["evidence"];
        EXPECT_TRUE(*said["owner_installed"]->boolValue()) << said.serialized();
        EXPECT_EQ(said.serialized().find("no app of this vendor is installed"), std::string::npos)
            << said.serialized();
    }
}

} // namespace
} // namespace orvane::testing
