// The Clean up rows of a Debian/GNOME desktop home made at test time, built by the real model
// over the real storage side, rule engine and inventory of its desktop entries while the rules
// decide: what each row says of keys, a model store, a project's environment, caches inside
// kept folders and the user's books and saves, and which of them are ticked by themselves.

#include "DesktopHomeRows.hpp"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace orvane {
namespace {

class CleanupDesktopHomeRows : public testing::DesktopHomeRowsTest {
protected:
    CleanupDesktopHomeRows() {
        desktop.unusualKeys().modelStoreAndProject().booksAndSaves().cachesInKeptFolders();
        desktop.settled();
    }
};

TEST_F(CleanupDesktopHomeRows, EachCaseIsItsRow) {
    const auto shown = rows();

    // Keys by name and by content are never rows; a folder that holds one, if it is a row,
    // says it can only be emptied around the key.
    for (const char* key :
         {".pgpass", ".terraform.d/credentials.tfrc.json", "Documents/backup/secret-key.asc",
          "Documents/keys/server.ppk", "Work/deploy/deploy_key"}) {
        EXPECT_FALSE(shown.contains(key)) << key << " is offered";
    }
    for (const auto& [folder, key] : std::map<std::string, std::string>{
             {".terraform.d", "~/.terraform.d/credentials.tfrc.json"},
             {"Documents/backup", "~/Documents/backup/secret-key.asc"},
             {"Documents/keys", "~/Documents/keys/server.ppk"},
             {"Work/deploy", "~/Work/deploy/deploy_key"}}) {
        if (const auto row = shown.find(folder); row != shown.end()) {
            EXPECT_EQ(row->second.guard, "Holds Credentials and keys (" + key +
                                             "), which Kestrin never removes: only the other "
                                             "items inside can be removed.")
                << folder;
        }
    }

    struct Case {
        const char* path;
        std::string title;
        std::string consequence; // empty: none shown
        bool asksFirst;
        bool ticked = false;
        std::string guard = ""; // the guard the tool's list gives the same item
    };
    const std::string appData =
        "If removed: Documents, databases and settings an app keeps for you.";
    const std::string modelStore =
        "A store of downloaded models: offered for your decision, never pre-selected.";
    const std::string books = "The data folder of GnuCash: removing it loses your accounting "
                              "books (~/.local/share/gnucash/books/household.gnucash), so it is "
                              "never pre-selected.";
    const std::string saves = "Your own data (installed games and save games): offered for your "
                              "decision, never pre-selected.";
    const Case cases[] = {
        // What is lost is said beside the store and the environment, and neither is ticked.
        {".ollama/models", "Ollama models",
         "If removed: Pulled models can be downloaded again, models you built with `ollama "
         "create` cannot. Prefer `ollama rm <model>`.",
         false, false, modelStore},
        {"Projects/myapp/.venv", "Python virtual environment of a project",
         "If removed: Recreated from the project's dependency file. Packages installed by hand "
         "without being recorded there would be lost.",
         false},
        // The caches inside kept folders, by what they are.
        {".rustup/downloads", "rustup downloads", "", false},
        {"snap/code/common/.cache", "Sandboxed app cache", "", false, true},
        {".kube/cache", "kubectl cache", "", false},
        {".config/gcloud/logs", "Google Cloud CLI logs", "", false, true},
        {".terraform.d/plugin-cache", "Terraform plugin cache", "", false},
        {".config/BraveSoftware/Brave-Browser/Default/Code Cache", "Brave code cache", "", false},
        {".config/BraveSoftware/Brave-Browser/Default/Service Worker/CacheStorage",
         "Brave service-worker cache", "", false},
        {".config/chromium/Default/Code Cache", "Chromium code cache", "", false},
        {".config/google-chrome/Profile 1/GPUCache", "Google Chrome GPU cache", "", false},
        {".config/microsoft-edge/Default/Service Worker/CacheStorage",
         "Microsoft Edge service-worker cache", "", false},
        {".config/vivaldi/Default/Code Cache", "Vivaldi code cache", "", false},
        // The books and the saves are told as what an app keeps for the user, asked for one
        // by one, never ticked, and guarded as the tool's list guards them.
        {".local/share/gnucash", "Application data", appData, true, false, books},
        {".local/share/Steam", "Application data", appData, true, false, saves},
    };
    for (const Case& c : cases) {
        const auto row = shown.find(c.path);
        ASSERT_NE(row, shown.end()) << c.path << " has no row";
        EXPECT_EQ(row->second.title, c.title) << c.path;
        EXPECT_EQ(row->second.consequence, c.consequence) << c.path;
        EXPECT_EQ(row->second.guard, c.guard) << c.path;
        EXPECT_EQ(row->second.ticked, c.ticked) << c.path;
        EXPECT_EQ(row->second.asksFirst, c.asksFirst) << c.path;
    }
    // The snap's own folder stays guarded as a whole beside its cache.
    ASSERT_TRUE(shown.contains("snap/code"));
    EXPECT_EQ(shown.at("snap/code").guard,
              "The data folder of Visual Studio Code: removing it resets the app, so it is never "
              "pre-selected.");
    // The folders that hold the caches stay kept.
    for (const char* kept : {".kube", ".config/gcloud", ".config/BraveSoftware", ".config/chromium",
                             ".config/google-chrome", ".config/vivaldi"}) {
        EXPECT_FALSE(shown.contains(kept)) << kept << " is offered";
    }
}

} // namespace
} // namespace orvane
