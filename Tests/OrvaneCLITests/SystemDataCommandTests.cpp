/*
 * Runs the tool's `system-data` command in a KestrinSession and checks the JSON it prints. The
 * first test writes no files and so asserts only rules that hold for a listing of unknown content:
 * order, smallest size, sum and item shape. The other two first write files below the session's
 * system root and then expect exact paths and texts. The last one keeps a single session for two
 * runs, so that its two listings differ only by the program added between them.
 */
#include "KestrinSession.hpp"

#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

TEST(SystemDataCommandTest, ListsTheSystemAreasLargestFirst) {
    const KestrinSession session;
    if (const auto shared = session.whyTemporaryFoldersAreShared()) {
        GTEST_SKIP() << *shared;
    }
    const auto result = session.run({"system-data"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto document = result.json();
    // The tool runs as the user of the test, so this is true just when the tests run as root.
    EXPECT_EQ(*document["administrator"]->boolValue(), ::geteuid() == 0);
    double total = 0;
    // Infinity lets the first item pass the order check whatever its size; equal neighbours pass
    // too.
    double previous = std::numeric_limits<double>::infinity();
    for (const auto& item : *document["items"]->arrayValue()) {
        const double bytes = *item["bytes"]->numberValue();
        EXPECT_LE(bytes, previous);
        EXPECT_GE(bytes, 1'048'576);
        previous = bytes;
        total += bytes;
        // The count is exact: a field added to an item or dropped from it fails here.
        EXPECT_EQ(item.objectValue()->size(), 6u);
        EXPECT_TRUE(item["path"]->stringValue()->starts_with("/"));
        EXPECT_NE(item["what"]->stringValue(), nullptr);
        // Asks only that the value is a boolean; false passes as well as true.
        EXPECT_NE(item["removable"]->boolValue(), std::nullopt);
    }
    // Whole byte counts add up exactly in a double up to 2^53, so no tolerance is needed.
    EXPECT_EQ(*document["bytes"]->numberValue(), total);
}

// The areas are read below the system root the tests give, so the listing is the fixture's.
TEST(SystemDataCommandTest, ReadsTheAreasBelowTheSystemRoot) {
    const KestrinSession session;
    // 2,100,000 bytes lie above the listing's floor of 1,048,576 and the four bytes of small.log
    // below it, which leaves one item, named by the folder and not by the blob.
    session.writeFile(session.systemRoot() + "/var/cache/bigtool/blob",
                      std::string(2'100'000, 'b'));
    session.writeFile(session.systemRoot() + "/var/log/small.log", "tiny");
    const auto result = session.run({"system-data"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto& items = *result.json()["items"]->arrayValue();
    ASSERT_EQ(items.size(), 1u) << result.out;
    EXPECT_EQ(*items[0]["path"]->stringValue(), "/var/cache/bigtool");
    EXPECT_GE(*items[0]["bytes"]->numberValue(), 2'100'000);
}

// The package manager's downloads are one item, emptied by its own command while it is there.
TEST(SystemDataCommandTest, PackageDownloadsAreOneItemWithThePackageManagersCommand) {
    const KestrinSession session;
    // One file of 700,000 bytes is below the floor; only the three counted together, 2,100,000,
    // reach it.
    for (const char* name : {"vim_9.0_amd64.deb", "git_2.39_amd64.deb", "curl_7.88_amd64.deb"}) {
        session.writeFile(session.systemRoot() + "/var/cache/apt/archives/" + name,
                          std::string(700'000, 'p'));
    }
    // Runs the command afresh at each call. It returns a value, which rules out ASSERT macros
    // inside, so a wrong count is only noted and the callers assert before they dereference.
    const auto listed = [&session] {
        const auto result = session.run({"system-data"});
        EXPECT_EQ(result.status, 0) << result.err;
        std::vector<JSONValue> downloads;
        for (const auto& item : *result.json()["items"]->arrayValue()) {
            if (item["path"]->stringValue()->starts_with("/var/cache/apt/archives")) {
                downloads.push_back(item);
            }
        }
        EXPECT_EQ(downloads.size(), 1u) << result.out;
        return downloads.empty() ? JSONValue() : downloads[0];
    };
    const auto withoutApt = listed();
    ASSERT_NE(withoutApt["path"], nullptr);
    EXPECT_EQ(*withoutApt["path"]->stringValue(), "/var/cache/apt/archives");
    EXPECT_EQ(*withoutApt["what"]->stringValue(), "Downloaded package files");
    EXPECT_EQ(withoutApt["removable"]->boolValue(), false);
    EXPECT_EQ(withoutApt["command"], nullptr) << "no apt-get to run";

    session.writeFile(session.systemRoot() + "/usr/bin/apt-get", "#!/bin/sh\n");
    std::filesystem::permissions(session.systemRoot() + "/usr/bin/apt-get",
                                 std::filesystem::perms(0755));
    const auto withApt = listed();
    ASSERT_NE(withApt["command"], nullptr);
    EXPECT_EQ(*withApt["command"]->stringValue(), "sudo apt-get clean");
}

} // namespace
} // namespace orvane::testing
