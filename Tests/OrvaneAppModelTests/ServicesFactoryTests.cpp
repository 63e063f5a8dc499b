/*
 * Builds the app's services on a real data folder and checks both ways a session can start. When
 * the folder can be used, it is created, kept private to its owner, and what one session saves is
 * read by the next. When the main database cannot be opened, the services come up on an in-memory
 * database and carry a start-up sentence that the model passes on. The fixture supplies the paths
 * and the setup, and each test changes the disk before calling the factory.
 */
#include "OrvaneApp/Model/Shell/AppModelServicesFactory.hpp"
#include "Support/AppModelFixture.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so the before and after texts compare byte for byte.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AppModelServices, OpenTheDataFolderAndKeepWhatASessionSaved) {
    testing::AppModelFixture fixture;
    // Takes away the root, so that every folder checked below must have been made by the factory.
    fs::remove_all(fixture.paths.root);

    {
        // The block ends the first session: its services are gone before the second ones open the
        // same file.
        const AppModelServices services = makeAppModelServices(fixture.setup());
        EXPECT_EQ(services.startupError, std::nullopt);
        EXPECT_EQ(services.db->path(), fixture.paths.database().string());
        for (const auto& folder : {fixture.paths.quarantine(), fixture.paths.models(),
                                   fixture.paths.rulePacks(), fixture.paths.diagnostics()}) {
            EXPECT_TRUE(fs::is_directory(folder)) << folder;
        }
        struct stat info {};
        ASSERT_EQ(::stat(fixture.paths.root.c_str(), &info), 0);
        // The mask drops the file type and keeps the permission bits with setuid, setgid and
        // sticky, so 0700 means that only the owner gets in and no special bit is set.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(services.chargeManager->paths(), fixture.chargePaths());

        AppSettings settings = services.settingsStore->load();
        settings.scanEveryDays = 3;
        services.settingsStore->save(settings);
        services.audit->record({.actor = AuditActor::user,
                                .action = "settings-change",
                                .target = "scanEveryDays",
                                .outcome = AuditOutcome::succeeded});
    }

    // A model built on the next session's services reads both back from the file.
    const AppModelServices next = makeAppModelServices(fixture.setup());
    // Exactly one entry also shows that opening a session adds none of its own.
    EXPECT_EQ(next.audit->entries(-1).size(), 1u);
    AppModel model(next, fixture.clock);
    EXPECT_EQ(model.settings().scanEveryDays, 3);
    EXPECT_EQ(model.startupError(), std::nullopt);
}

// Whatever keeps the main database from opening, the session runs in memory with the
// sentence naming the failure, and the file in the way is left exactly as it was.
TEST(AppModelServices, FallBackToMemoryWithTheStartUpSentence) {
    struct Case {
        const char* name;
        std::function<void(const AppPaths&)> obstruct;
    };
    // The obstructions hit different steps: a file in place of the parent folder stops the folders
    // from being made, a folder at the database's path cannot be opened as a file, and 4096
    // letters lack the header an SQLite file starts with.
    const Case cases[] = {
        {"data folder under a file",
         [](const AppPaths& paths) {
             fs::remove_all(paths.root.parent_path());
             std::ofstream(paths.root.parent_path()) << "a file";
         }},
        {"database is a folder",
         [](const AppPaths& paths) { fs::create_directories(paths.database() / "inside"); }},
        {"database is not SQLite",
         [](const AppPaths& paths) {
             std::ofstream(paths.database(), std::ios::binary)
                 << std::string(4096, 'x') << "user data";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::AppModelFixture fixture;
        c.obstruct(fixture.paths);
        // Picks the file whose content must survive: the database if it is a regular file,
        // otherwise the parent of the root, which is a file only in the first case. In the second
        // case neither is one, so the comparison at the end is skipped.
        const fs::path inTheWay = fs::is_regular_file(fixture.paths.database())
                                      ? fixture.paths.database()
                                      : fixture.paths.root.parent_path();
        const std::string before = fs::is_regular_file(inTheWay) ? fileText(inTheWay) : "";

        const AppModelServices services = makeAppModelServices(fixture.setup());

        ASSERT_TRUE(services.startupError.has_value());
        EXPECT_TRUE(services.startupError->starts_with("Kestrin could not open its database ("));
        EXPECT_TRUE(services.startupError->ends_with(
            "). History and the action log are kept in memory for this session only."));
        EXPECT_GT(services.startupError->size(),
                  databaseStartupMessage("").size()); // the failure is named
        EXPECT_EQ(services.db->path(), ":memory:");
        // The session still records and applies settings, in memory.
        EXPECT_GE(services.audit->record({.actor = AuditActor::system,
                                          .action = "policy-recover",
                                          .target = "none",
                                          .outcome = AuditOutcome::succeeded}),
                  0);
        // Saving and loading again shows that the memory database has its tables and is not just
        // an open handle.
        AppSettings settings = services.settingsStore->load();
        settings.scanEveryDays = 9;
        services.settingsStore->save(settings);
        EXPECT_EQ(services.settingsStore->load().scanEveryDays, 9);
        if (fs::is_regular_file(inTheWay)) {
            EXPECT_EQ(fileText(inTheWay), before);
        }
        AppModel model(services, fixture.clock);
        EXPECT_EQ(model.startupError(), services.startupError);
    }
}

} // namespace
} // namespace orvane
