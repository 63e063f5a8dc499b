/*
 * Takes one cache folder through the whole cleanup path by running the tool: scan, list, apply,
 * quarantine, and then either restore or delete for good. The fixture writes the folder and scans
 * it before each test, because the cleanup commands work from what a scan has recorded. Item ids
 * come from the listing and quarantine ids from the quarantine's own output, and the tests pass
 * them on to the next command. Every step that moves or deletes is tried with "--confirm", and
 * most of them also without it, to show that nothing happens then.
 */
#include "KestrinSession.hpp"

#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

// A home folder with one application cache, scanned quickly.
class CleanupFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised during set-up also keeps the test's body from running, so no test goes on
        // without the scanned cache.
        if (const auto shared = session.whyTemporaryFoldersAreShared()) {
            GTEST_SKIP() << *shared;
        }
        contents = std::string(3'000'000, 'c');
        // One byte that differs from the rest, so that a restored file with shifted or swapped
        // parts does not compare equal.
        contents[12345] = 'z';
        cache = session.home() + "/.cache/SomeTool";
        session.writeFile(cache + "/blob.bin", contents);
        // Has to follow the writing of the cache, or the scan would not see it and the listing
        // would have no item for it.
        const auto scanned = session.run({"scan", "quick"});
        ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
    }

    // The "--all" listing's item for the cache folder.
    JSONValue cacheItem() const {
        // "--all" is needed because without a model the item is unjudged, and the plain listing
        // leaves such items out.
        const auto listed = session.run({"cleanup", "list", "--all", "--no-duplicates"});
        EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
        for (const auto& item : *listed.json()["items"]->arrayValue()) {
            if (*item["path"]->stringValue() == "~/.cache/SomeTool") {
                return item;
            }
        }
        // A method that returns a value cannot use the ASSERT macros, so the failure is recorded
        // here and an empty value returned.
        ADD_FAILURE() << "no item for the cache: " << listed.out;
        return {};
    }

    KestrinSession session;
    std::string contents;
    std::string cache;
};

TEST_F(CleanupFlowTest, WithoutAModelNothingIsSuggestedAndEverythingIsUnjudged) {
    const auto listed = session.run({"cleanup"});
    ASSERT_EQ(listed.status, 0);
    const auto document = listed.json();
    EXPECT_EQ(*document["decided_by"]->stringValue(),
              "nobody yet: no model is installed in Kestrin (or pass --model <file.gguf>)");
    EXPECT_TRUE(document["items"]->arrayValue()->empty());
    // At least one, not exactly one: the scan may turn up other candidates besides the cache. They
    // are counted here even though the list of items is empty.
    EXPECT_GE(*document["candidates"]->numberValue(), 1);
    EXPECT_EQ(*(*document["recommended"])["count"]->numberValue(), 0);

    const auto item = cacheItem();
    EXPECT_EQ(*item["tier"]->stringValue(), "unjudged");
    EXPECT_TRUE(item["model"]->isNull());
    EXPECT_TRUE(item["reason"]->isNull());
    EXPECT_EQ(*item["category"]->stringValue(), "cache");
    EXPECT_EQ(*item["kind"]->stringValue(), "dir");
    // Being unjudged does not make an item unremovable: it is merely not suggested, and can still
    // be applied by its id.
    EXPECT_EQ(*item["removable_now"]->boolValue(), true);

    // Nothing is recommended, so applying the recommended items moves nothing.
    const auto applied = session.run({"cleanup", "apply", "--recommended", "--confirm"});
    ASSERT_EQ(applied.status, 0);
    EXPECT_EQ(*applied.json()["moved_to_quarantine"]->numberValue(), 0);
    EXPECT_TRUE(applied.json()["refused"]->arrayValue()->empty());
    EXPECT_TRUE(applied.json()["problems"]->arrayValue()->empty());
    EXPECT_TRUE(std::filesystem::exists(cache + "/blob.bin"));

    // A version can be named without any model file; "decided_by" then repeats that version.
    const auto named = session.run({"cleanup", "list", "--model-version", "v9", "--all"});
    EXPECT_EQ(*named.json()["decided_by"]->stringValue(), "model v9");
}

TEST_F(CleanupFlowTest, AnOptionInPlaceOfTheSubcommandIsRefused) {
    // A bare "cleanup" lists, but once there is a first argument it is read as the subcommand,
    // even if it looks like an option.
    const auto result = session.run({"cleanup", "--all"});
    EXPECT_EQ(result.status, 64);
    EXPECT_EQ(result.json(),
              JSONValue::object({{"error", "unknown cleanup command"},
                                 {"commands", JSONValue::array({"list", "judge", "apply"})}}));
}

TEST_F(CleanupFlowTest, AppliedItemsGoToTheQuarantineAndComeBackByteForByte) {
    const JSONValue item = cacheItem();
    const std::string id = *item["id"]->stringValue();

    const auto unconfirmed = session.run({"cleanup", "apply", "--ids", id});
    EXPECT_EQ(unconfirmed.status, 2);
    EXPECT_EQ(*unconfirmed.json()["error"]->stringValue(), "not confirmed");
    EXPECT_TRUE(std::filesystem::exists(cache + "/blob.bin"));

    // Splits at the commas into " nothing-here ", a blank, the real id and an empty piece. Spaces
    // are trimmed and blank pieces dropped without a word, while the unknown name is refused. That
    // refusal does not hold up the valid id beside it, and the status stays 0.
    const auto applied =
        session.run({"cleanup", "apply", "--ids", " nothing-here , ," + id + ",", "--confirm"});
    ASSERT_EQ(applied.status, 0) << applied.out;
    const auto batch = applied.json();
    EXPECT_EQ(*batch["moved_to_quarantine"]->numberValue(), 1);
    EXPECT_GE(*batch["bytes"]->numberValue(), 3'000'000);
    EXPECT_TRUE(batch["problems"]->arrayValue()->empty());
    EXPECT_EQ(
        *batch["refused"],
        JSONValue::array({JSONValue::object(
            {{"id", "nothing-here"}, {"why", "no such candidate now (run cleanup list again)"}})}));
    EXPECT_FALSE(std::filesystem::exists(cache));

    const auto listed = session.run({"quarantine", "list"}).json();
    ASSERT_EQ(listed["items"]->arrayValue()->size(), 1u);
    const auto& quarantined = listed["items"]->arrayValue()->front();
    // The quarantine gives the full path, whereas the cleanup listing shortens the home folder to
    // "~".
    EXPECT_EQ(*quarantined["path"]->stringValue(), cache);
    EXPECT_EQ(*listed["bytes"]->numberValue(), *quarantined["bytes"]->numberValue());
    EXPECT_TRUE(quarantined["quarantined_at"]->stringValue()->ends_with("Z"));
    // JSON numbers are doubles, and std::to_string would turn 7.0 into "7.000000". The cast to
    // long gives "7", the form the command line expects.
    const auto itemID = std::to_string(static_cast<long>(*quarantined["id"]->numberValue()));

    // "x" is no id and is passed over: the answer has a single row, for the real item, and the
    // status is 0.
    const auto restored = session.run({"quarantine", "restore", itemID, "x"});
    ASSERT_EQ(restored.status, 0);
    EXPECT_EQ(restored.json(),
              JSONValue::array({JSONValue::object(
                  {{"id", std::stod(itemID)}, {"restored_to", cache}, {"error", nullptr}})}));
    EXPECT_EQ(KestrinSession::readFile(cache + "/blob.bin"), contents);
    // Without a subcommand "quarantine" lists, and a restored item no longer appears there or
    // counts in the bytes.
    EXPECT_EQ(session.run({"quarantine"}).json(),
              JSONValue::object({{"bytes", 0}, {"items", JSONValue::Array{}}}));
}

TEST_F(CleanupFlowTest, QuarantinedItemsAreDeletedAndEmptiedOnlyWhenConfirmed) {
    const std::string file = session.home() + "/notes.txt";
    session.writeFile(file, "notes");
    // Puts two separate items into the quarantine, so that one can be deleted below while the
    // other is left for "empty".
    const auto removed = session.run({"remove", file, cache, "--confirm"}).json();
    ASSERT_EQ(removed["moved_to_quarantine"]->arrayValue()->size(), 2u) << removed.serialized();
    const auto& first = removed["moved_to_quarantine"]->arrayValue()->front();
    const auto firstID = std::to_string(static_cast<long>(*first["quarantine_id"]->numberValue()));

    // An id without "--confirm" and "--confirm" without an id get the same usage sentence and
    // status 2. Neither may delete anything, as the first id must still be there afterwards.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"quarantine", "delete", firstID}, {"quarantine", "delete", "--confirm"}}) {
        const auto refused = session.run(arguments);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(*refused.json()["error"]->stringValue(),
                  "usage: quarantine delete <id>… --confirm (deletes these items for good)");
    }
    // The option comes before the id here, to show that the order of the two does not matter.
    const auto deleted = session.run({"quarantine", "delete", "--confirm", firstID});
    ASSERT_EQ(deleted.status, 0);
    EXPECT_EQ(*deleted.json()["deleted_for_good"],
              JSONValue::array({JSONValue(std::stod(firstID))}));
    // Only the named item is gone; the bytes that remain belong to the second one.
    EXPECT_GT(*deleted.json()["remaining_bytes"]->numberValue(), 0);

    const auto unconfirmed = session.run({"quarantine", "empty"});
    EXPECT_EQ(unconfirmed.status, 2);
    EXPECT_EQ(unconfirmed.json(),
              JSONValue::object({{"error", "not confirmed"},
                                 {"hint", "quarantine empty --confirm deletes the quarantined "
                                          "items for good"}}));
    const auto emptied = session.run({"quarantine", "empty", "--confirm"});
    ASSERT_EQ(emptied.status, 0);
    // One, because the first item was already deleted by its id.
    EXPECT_EQ(*emptied.json()["emptied"]->numberValue(), 1);
    EXPECT_EQ(*session.run({"quarantine"}).json()["bytes"]->numberValue(), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(cache));
}

} // namespace
} // namespace orvane::testing
