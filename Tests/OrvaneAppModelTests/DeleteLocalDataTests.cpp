/*
 * Checks that deleting all local data reaches the storage side and the assistant's stored key, and
 * leaves the quarantine alone. Each test fills some stores, calls deleteAllLocalData(), waits with
 * finish() because storage work goes on after the call, and then reads the stores and the message
 * for the user. A store that fails is named in that message and does not stop the others.
 */
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "StorageModelSupport.hpp"

#include <fstream>

namespace orvane {
namespace {

class DeleteLocalData : public testing::StorageModelTest {
protected:
    // A scanned developer tree and one file in the quarantine folder.
    void prepare() {
        writeFile("Projects/alpha/build/output.bin", 2 * mebibyte);
        openedModel();
        scanDeveloperFolders();
        // Both stores must hold something at this point; otherwise finding them empty after the
        // deletion would prove nothing.
        ASSERT_GT(storage().index->itemCount(), 0);
        ASSERT_FALSE(storage().service->history().snapshots(5).empty());
        std::filesystem::create_directories(quarantined.parent_path());
        std::ofstream(quarantined) << "kept";
    }

    const std::filesystem::path quarantined =
        fixture.paths.quarantine() / "20251206-1" / "notes.txt";
};

TEST_F(DeleteLocalData, AlsoDeletesTheStorageIndexAndHistoryButNotTheQuarantine) {
    prepare();
    // The journal is compared as a whole before and after, since keeping the quarantined files
    // would be of little use if their records were lost.
    const auto journalBefore = storage().executor->items({QuarantineState::committed});

    model().deleteAllLocalData();
    finish();
    EXPECT_EQ(model().outcomes().lastActionMessage(),
              "Local data deleted. Items still in quarantine were kept.");
    ASSERT_NE(model().outcomes().lastActions().of(ActionArea::general), nullptr);
    EXPECT_FALSE(model().outcomes().lastActions().of(ActionArea::general)->failed());
    EXPECT_EQ(storage().index->itemCount(), 0);
    EXPECT_TRUE(storage().service->history().snapshots(5).empty());
    EXPECT_TRUE(std::filesystem::exists(quarantined));
    EXPECT_EQ(storage().executor->items({QuarantineState::committed}), journalBefore);
}

// No scan is prepared here: the point is that the key goes even if the assistant has not been
// started.
TEST_F(DeleteLocalData, AlsoDeletesTheCloudKeyBeforeTheAssistantHasStarted) {
    openedModel();
    model().assistant().saveCloudKey("sk-test-key");
    ASSERT_TRUE(model().assistant().cloudKeyStored());

    model().deleteAllLocalData();
    finish();
    EXPECT_FALSE(model().assistant().cloudKeyStored());
    // The client itself remains after the deletion and merely has no key any more, so both the
    // stored key and the one in use are checked.
    ASSERT_TRUE(model().assistant().cloudClient());
    EXPECT_FALSE(model().assistant().cloudClient()->hasAPIKey());
    EXPECT_EQ(model().outcomes().lastActionMessage(),
              "Local data deleted. Items still in quarantine were kept.");
}

TEST_F(DeleteLocalData, NamesTheStorageStepsThatFailedAndRunsTheOthers) {
    prepare();
    // Losing one table makes the deletion of the index fail, while the history and the action log
    // can still be emptied.
    storage().index->db()->executeScript("DROP TABLE hard_links;");
    model().audit()->record({.actor = AuditActor::user,
                             .action = "cpu-limit-set",
                             .target = "Editor",
                             .outcome = AuditOutcome::succeeded});

    model().deleteAllLocalData();
    finish();
    ASSERT_TRUE(model().outcomes().lastActionMessage());
    const auto& message = *model().outcomes().lastActionMessage();
    // Searching from position 0 and expecting 0 tests for a prefix. The error text inside the
    // parentheses comes from the failure itself and is not pinned down.
    EXPECT_EQ(message.rfind("Local data deleted. Items still in quarantine were kept. Could not "
                            "delete the storage index (",
                            0),
              0u)
        << message;
    EXPECT_TRUE(model().outcomes().lastActions().of(ActionArea::general)->failed())
        << "told as not done";
    // The failed index step undid itself; the steps after it still ran.
    EXPECT_GT(storage().index->itemCount(), 0);
    EXPECT_TRUE(storage().service->history().snapshots(5).empty());
    EXPECT_TRUE(model().audit()->entries(-1).empty());
    EXPECT_TRUE(std::filesystem::exists(quarantined));
}

} // namespace
} // namespace orvane
