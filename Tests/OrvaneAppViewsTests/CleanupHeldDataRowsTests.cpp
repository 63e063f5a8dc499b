// The Clean up rows of a home whose folders hold more than their places say, built by the
// real model over the real storage side, rule engine and inventory of its desktop entries
// while the rules decide: each row's title, what removing it costs and the guard's words.

#include "DesktopHomeRows.hpp"
#include "Support/HeldDataHome.hpp"

#include <gtest/gtest.h>
#include <string>

namespace orvane {
namespace {

// The home is filled in the constructor, so it is complete before the test body asks for its rows.
class CleanupHeldDataRows : public testing::DesktopHomeRowsTest {
protected:
    CleanupHeldDataRows() {
        // The helper is a temporary that ends with this statement, so what it builds has to live
        // on in the fixture's `desktop`.
        testing::HeldDataHome(desktop).everything();
        desktop.settled();
    }
};

TEST_F(CleanupHeldDataRows, EachRowSaysWhatItHolds) {
    // The rows are read once and looked up by path relative to the home, so all cases judge the
    // same list.
    const auto shown = rows();
    struct Case {
        const char* path;
        std::string title;
        std::string consequence; // empty: none shown
        std::string guard;       // empty: none shown
    };
    // `where` is given relative to the home and gets its "~/" here. For Krita this yields "The
    // data folder of Krita: removing it loses your own brush presets
    // (~/.local/share/krita/paintoppresets), so it is never pre-selected."
    const auto losing = [](const std::string& app, const std::string& what,
                           const std::string& where) {
        return "The data folder of " + app + ": removing it loses " + what + " (~/" + where +
               "), so it is never pre-selected.";
    };
    const std::string appData =
        "If removed: Documents, databases and settings an app keeps for you.";
    // A guard may name a path far below its row: the row is .local/share/PrismLauncher, while the
    // worlds it warns about lie in instances/1.20.4/.minecraft/saves. The last three rows share
    // one consequence, so their guards are what tells the user which data is at stake.
    const Case cases[] = {
        {".cache/pypoetry", "Poetry cache and environments",
         "If removed: Poetry's downloads and the virtual environments of your projects; each "
         "project's environment is recreated with `poetry install` in the project.",
         ""},
        {".nuget/packages", "NuGet packages", "", ""},
        {".config/obs-studio/plugin_config/obs-browser/Cache", "OBS browser-source cache", "", ""},
        {".emacs.d/eln-cache", "Emacs native-compilation cache", "", ""},
        {".config/BraveSoftware/Brave-Browser/Default/Service Worker/CacheStorage",
         "Brave service-worker cache", "", ""},
        {".local/share/Trash/files", "Trash",
         "If removed: Already discarded by you, emptying it cannot be undone.", ""},
        {".local/share/fonts", "Fonts you installed",
         "If removed: Fonts you added yourself, apps can no longer use them once they are gone.",
         "Your own data (fonts you installed): offered for your decision, never pre-selected."},
        {".local/share/applications/custom.desktop", "Menu entry that starts an app",
         "If removed: Without it the app no longer shows in the menu, the app itself stays "
         "installed.",
         "Your own data (menu entry that starts an app): offered for your decision, never "
         "pre-selected."},
        {".local/share/krita", "Application data", appData,
         losing("Krita", "your own brush presets", ".local/share/krita/paintoppresets")},
        {".local/share/waydroid", "Application data", appData,
         losing("Waydroid", "the Android system's data: its messages, photos and apps",
                ".local/share/waydroid/data")},
        {".local/share/PrismLauncher", "Application data", appData,
         losing("Prism Launcher", "your Minecraft worlds",
                ".local/share/PrismLauncher/instances/1.20.4/.minecraft/saves")},
    };
    // A missing row ends the test, because the iterator is dereferenced right after. A wrong text
    // is only recorded, so one run shows the differences of the rows that follow too.
    for (const Case& c : cases) {
        const auto row = shown.find(c.path);
        ASSERT_NE(row, shown.end()) << c.path << " has no row";
        EXPECT_EQ(row->second.title, c.title) << c.path;
        EXPECT_EQ(row->second.consequence, c.consequence) << c.path;
        EXPECT_EQ(row->second.guard, c.guard) << c.path;
        // This holds for rows without a guard as well: the NuGet packages show neither a
        // consequence nor a guard and still start unticked.
        EXPECT_FALSE(row->second.ticked) << c.path;
    }
}

} // namespace
} // namespace orvane
