/*
 * Checks browsing and searching in the storage index: walking down folders and back by crumbs,
 * literal name search, the list of large files, and answers that arrive after the request was
 * overtaken. Setup writes a tree, opens the storage side and scans it; the tests then send
 * requests to the index model and call finish() so that background answers land before rows,
 * crumbs or results are compared. Two tests route a request to the held pool, which makes its
 * answer come late.
 */
#include "StorageModelSupport.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

// A scanned tree three folders deep, with names that the search must take literally.
class StorageBrowser : public StorageModelTest {
protected:
    void SetUp() override {
        writeFile("Projects/alpha/one/two/deep.bin", 2 * mebibyte);
        writeFile("Projects/alpha/one/near.bin", 2 * mebibyte);
        writeFile("Projects/beta/b.bin", 3 * mebibyte);
        // Read as an SQL LIKE pattern, "50%_off" would match all five names, so a search that does
        // not escape its wildcards returns too many.
        for (const char* name : {"50%_off", "50X_off", "50%Xoff", "500_off", "50\\%_off"}) {
            writeFile(std::string("Projects/sale/") + name, mebibyte + 1);
        }
        openedModel();
        scanDeveloperFolders();
    }

    // A missing item is reported as a failure, and an empty one is returned so that the test can
    // go on.
    IndexedItem row(const std::string& relative) {
        const auto item = storage().index->item(inHome(relative));
        EXPECT_TRUE(item.has_value()) << relative;
        return item.value_or(IndexedItem{});
    }
    // Sorted, so the tests compare which rows are there and not their order.
    std::vector<std::string> names(const std::vector<BrowseRow>& rows) {
        std::vector<std::string> result;
        for (const auto& browseRow : rows) {
            result.push_back(browseRow.item.name);
        }
        std::sort(result.begin(), result.end());
        return result;
    }
    std::vector<std::int64_t> crumbIDs() {
        std::vector<std::int64_t> ids;
        for (const auto& crumb : index().crumbs()) {
            ids.push_back(crumb.id);
        }
        return ids;
    }
    void openSearch(const std::string& query, bool largeFilesOnly = false) {
        model().index().searchIndex(query, largeFilesOnly);
        finish();
    }
    // The item comes from the index, not from the rows on show, so the folder need not be visible
    // before it is opened.
    void open(const std::string& relative) {
        model().index().browse(row(relative));
        finish();
    }
};

TEST_F(StorageBrowser, WalksDownFoldersAndBackByCrumbs) {
    open("Projects");
    EXPECT_EQ(names(index().rows()), (std::vector<std::string>{"alpha", "beta", "sale"}));
    open("Projects/alpha");
    open("Projects/alpha/one");
    EXPECT_EQ(names(index().rows()), (std::vector<std::string>{"near.bin", "two"}));
    ASSERT_EQ(index().crumbs().size(), 3u);
    EXPECT_FALSE(index().rows().front().classification.title.empty()) << "rows are classified";

    // The open folder itself: the crumbs stay and its rows are loaded again.
    open("Projects/alpha/one");
    EXPECT_EQ(crumbIDs().size(), 3u);

    // The first crumb: exactly that crumb remains.
    model().index().browse(index().crumbs().front());
    finish();
    EXPECT_EQ(crumbIDs(), std::vector<std::int64_t>{row("Projects").id});
    EXPECT_EQ(names(index().rows()), (std::vector<std::string>{"alpha", "beta", "sale"}));

    model().index().browseUp();
    finish();
    EXPECT_TRUE(index().crumbs().empty());
    EXPECT_EQ(index().rows().size(), index().roots().size());
    model().index().browseUp();
    EXPECT_TRUE(index().crumbs().empty()) << "up from the roots changes nothing";
}

TEST_F(StorageBrowser, ALeafChangesNothingAndKeepsTheSearchOpen) {
    openSearch("deep");
    // Counting starts after the search has landed, so its own notices are not included.
    int& changes = countStorageChanges();
    model().index().browse(row("Projects/beta/b.bin"));
    finish();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(index().searchResults().has_value());
}

TEST_F(StorageBrowser, RowsOfAFolderLeftBeforeTheyArriveNeverShow) {
    open("Projects");
    model().setStorageWorkPool(&held.pool);
    model().index().browse(row("Projects/alpha")); // its rows are held back
    // Work already queued stays in the held pool; only later requests use the global one.
    model().setStorageWorkPool(QThreadPool::globalInstance());
    model().index().browseUp();
    model().index().browse(row("Projects/beta"));
    // The rows of beta land here, while the gate is still shut. Those of alpha then arrive last
    // and must be dropped, although they are the newest to come in.
    finishBackgroundWork();
    held.release();
    finish();
    EXPECT_EQ(names(index().rows()), std::vector<std::string>{"b.bin"});
}

TEST_F(StorageBrowser, ARefreshReloadsTheOpenFolderAndKeepsItsCrumbs) {
    open("Projects/beta");
    const auto crumbs = crumbIDs();
    writeFile("Projects/beta/later.bin", 2 * mebibyte);
    // The scanner is called directly, past the model, so it is the refresh on the next line that
    // has to bring in the new file.
    storage().scanner->rescanDirectory(inHome("Projects/beta"), mebibyte);
    model().refreshStorage(false);
    finish();
    EXPECT_EQ(crumbIDs(), crumbs);
    EXPECT_EQ(names(index().rows()), (std::vector<std::string>{"b.bin", "later.bin"}));
}

TEST_F(StorageBrowser, SearchTakesPercentUnderscoreAndBackslashLiterally) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"50%_off", {"50%_off"}},
        {" 50%_off\t", {"50%_off"}},
        {"_OFF", {"500_off", "50X_off", "50\\%_off", "50%_off"}},
        {"\\%", {"50\\%_off"}},
        {"nothing-like-it", {}},
    };
    for (const auto& [query, expected] : cases) {
        openSearch(query);
        ASSERT_TRUE(index().searchResults().has_value()) << query;
        auto sortedExpected = expected;
        std::sort(sortedExpected.begin(), sortedExpected.end());
        EXPECT_EQ(names(*index().searchResults()), sortedExpected) << query;
    }
}

TEST_F(StorageBrowser, LargeFilesAreListedUnderTheOpenFolderOrFoundByName) {
    allocateFile("Projects/beta/huge.iso", 105 * static_cast<off_t>(mebibyte));
    allocateFile("Projects/alpha/huge-too.iso", 110 * static_cast<off_t>(mebibyte));
    // The setup's scan ran before these two files existed, so the tree is scanned again.
    scanDeveloperFolders();
    open("Projects");
    open("Projects/beta");

    openSearch("   ", false);
    EXPECT_FALSE(index().searchResults().has_value()) << "only spaces end the search";

    // With large files asked for, a blank query lists them instead of ending the search.
    // huge-too.iso lies under alpha and is left out while beta is open.
    openSearch("   ", true);
    ASSERT_TRUE(index().searchResults().has_value());
    EXPECT_EQ(names(*index().searchResults()), std::vector<std::string>{"huge.iso"})
        << "the largest files below the open folder only";

    openSearch("huge", true);
    EXPECT_EQ(names(*index().searchResults()),
              (std::vector<std::string>{"huge-too.iso", "huge.iso"}))
        << "a name search covers the whole index";
    openSearch("b.bin", true);
    EXPECT_TRUE(index().searchResults()->empty()) << "small files are not large files";

    // Two crumbs are open, Projects and beta: the first step up leaves Projects, the second
    // reaches the roots.
    model().index().browseUp();
    EXPECT_TRUE(index().searchResults().has_value()) << "going up keeps the search";
    model().index().browseUp();
    EXPECT_FALSE(index().searchResults().has_value()) << "the roots end it";
}

TEST_F(StorageBrowser, ASearchEndedBeforeItsResultsArriveStaysEnded) {
    model().setStorageWorkPool(&held.pool);
    model().index().searchIndex("deep", false);
    // The empty query ends the search while the answer for "deep" is still held back; that answer
    // must not reopen it once the gate opens.
    model().index().searchIndex("", false);
    held.release();
    finish();
    EXPECT_FALSE(index().searchResults().has_value());
}

} // namespace
} // namespace orvane::testing
