/*
 * Checks the rules a model's verdict carries by itself, and how verdicts are saved to and read
 * from a SQLite table. The first tests build verdicts in memory and probe the answers derived from
 * their fields and their JSON form; a store test later alters that same JSON to plant unreadable
 * rows. The store tests share a fixture: a database in a temporary folder, a store on it and a
 * clock the test can move. A row is found by the item's cache key together with the model version.
 * Creating a store may throw, while later database failures show up as no verdict or a count of
 * zero.
 */
#include "OrvaneCore/Database/DatabaseError.hpp"
#include "OrvaneStorage/Verdicts/ModelVerdictStore.hpp"
#include "Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Later tests lean on these defaults: "qwen-1" is the model name their lookups and raw SQL use, so
// changing it here alone would make those lookups miss.
ModelVerdict verdict(ModelDecision action, RiskLevel risk, Confidence confidence,
                     std::string consequence = "Nothing of yours.",
                     std::string modelVersion = "qwen-1") {
    return ModelVerdict{
        DataCategory::cache,    risk, action, confidence, "A cache.", std::move(consequence),
        std::move(modelVersion)};
}

// With the other fields fixed, two calls with the same path describe the same item and give the
// same cache key, while different paths stand for different items.
ItemEvidence evidence(std::string path) {
    ItemEvidence item;
    item.path = std::move(path);
    item.kind = "dir";
    item.sizeBytes = 5'000'000;
    item.modifiedDays = 40;
    return item;
}

TEST(ModelVerdict, DerivedValues) {
    // Approval needs three things at once: the action remove, a risk of safe or low, and a
    // confidence of medium or high. Each false case breaks just one of them, so a failure points
    // to the condition that slipped.
    EXPECT_TRUE(
        verdict(ModelDecision::remove, RiskLevel::low, Confidence::medium).approvesRemoval());
    EXPECT_TRUE(
        verdict(ModelDecision::remove, RiskLevel::safe, Confidence::high).approvesRemoval());
    EXPECT_FALSE(verdict(ModelDecision::remove, RiskLevel::low, Confidence::low).approvesRemoval());
    EXPECT_FALSE(
        verdict(ModelDecision::remove, RiskLevel::medium, Confidence::high).approvesRemoval());
    EXPECT_FALSE(
        verdict(ModelDecision::offer, RiskLevel::safe, Confidence::high).approvesRemoval());
    // A suggestion does not depend on risk or confidence here: an offer counts at high risk and
    // low confidence, and keep does not count even at safe and high.
    EXPECT_TRUE(verdict(ModelDecision::offer, RiskLevel::high, Confidence::low).suggestsRemoval());
    EXPECT_FALSE(verdict(ModelDecision::keep, RiskLevel::safe, Confidence::high).suggestsRemoval());
}

TEST(ModelVerdict, LosesNothingReadsTheOpeningWord) {
    // Leading white space is skipped, case is ignored and the word ends at the first character
    // that cannot belong to it. So "nothing-at-all" opens with "nothing" and passes, while
    // "Nothingness" is a longer word and fails. Empty or blank text promises nothing and gives
    // false.
    const std::pair<const char*, bool> cases[] = {
        {"  None.", true},
        {"Nothing important.", true},
        {"\n\t NOTHING", true},
        {"none", true},
        {"nothing-at-all", true},
        {"Nothingness awaits.", false},
        {"No data.", false},
        {"Little.", false},
        {"", false},
        {"  ", false},
        {"Rien.", false},
    };
    for (const auto& [consequence, expected] : cases) {
        EXPECT_EQ(verdict(ModelDecision::remove, RiskLevel::safe, Confidence::high, consequence)
                      .losesNothing(),
                  expected)
            << '"' << consequence << '"';
    }
}

TEST(ModelVerdict, JSONHasTheSevenKeysAndRequiresThemAll) {
    const auto original = verdict(ModelDecision::offer, RiskLevel::medium, Confidence::high);
    const auto json = JSONValue::from(original);
    // Keys come out in alphabetical order and risk as a number, medium being 2, so the whole text
    // can be compared exactly.
    EXPECT_EQ(json.serialized(),
              R"({"action":"offer","category":"cache","confidence":"high","consequence":)"
              R"("Nothing of yours.","modelVersion":"qwen-1","reason":"A cache.","risk":2})");
    EXPECT_EQ(json.decode<ModelVerdict>(), original);

    for (const char* key :
         {"category", "risk", "action", "confidence", "reason", "consequence", "modelVersion"}) {
        // A fresh copy each round leaves exactly one key absent, so the exception can be laid to
        // that key.
        auto members = *json.as<JSONValue::Object>();
        members.erase(key);
        EXPECT_THROW((void)JSONValue(members).decode<ModelVerdict>(), JSONDecodingError) << key;
    }
    // These are unknown names ("delete", "junk"), a number outside the risk levels (5), and values
    // of the wrong JSON type, such as the text "low" where risk wants its number.
    const std::pair<const char*, JSONValue> wrong[] = {
        {"action", "delete"}, {"risk", "low"},      {"risk", 5},
        {"confidence", 1},    {"category", "junk"}, {"reason", 3},
    };
    for (const auto& [key, value] : wrong) {
        auto members = *json.as<JSONValue::Object>();
        members[key] = value;
        EXPECT_THROW((void)JSONValue(members).decode<ModelVerdict>(), JSONDecodingError) << key;
    }
}

class ModelVerdictStoreTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the database needs the folder's
    // path, and the store needs the database and a clock that reads now at each call.
    testing::TemporaryFolder folder;
    std::shared_ptr<Database> db = Database::open(folder / "main.sqlite");
    Date now{1'700'000'000};
    ModelVerdictStore store{db, [this] { return now; }};

    // Counts rows of all models directly in SQL, so it also sees rows that the store's own lookups
    // would not return.
    std::int64_t rows() { return *db->scalar("SELECT COUNT(*) FROM model_verdicts").intValue(); }
};

TEST_F(ModelVerdictStoreTest, CreatesTheTableWithThePrimaryKeyOnly) {
    const auto schema = db->scalar("SELECT sql FROM sqlite_master WHERE name = 'model_verdicts'");
    EXPECT_EQ(*schema.textValue(),
              "CREATE TABLE model_verdicts (\n    key TEXT NOT NULL, model TEXT NOT NULL, verdict "
              "TEXT NOT NULL, decided_at REAL NOT NULL,\n    PRIMARY KEY (key, model)\n)");
    // SQLite makes an index of its own for the primary key and records it with a NULL sql column.
    // The last condition leaves that one out, so zero means no index was created explicitly.
    EXPECT_EQ(*db->scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                          "tbl_name = 'model_verdicts' AND sql IS NOT NULL")
                   .intValue(),
              0);
    // A second store on the same table changes nothing.
    store.store(verdict(ModelDecision::keep, RiskLevel::high, Confidence::high), evidence("~/a"));
    ModelVerdictStore again(db);
    EXPECT_EQ(again.count("qwen-1"), 1);
}

TEST_F(ModelVerdictStoreTest, CreationFailsWithTheDatabaseError) {
    // A separate, still empty database is used because the fixture's store has already created its
    // table in the main one. With query_only on, creating the table is a write that SQLite
    // refuses.
    const auto readOnly = Database::open(folder / "other.sqlite");
    readOnly->execute("PRAGMA query_only = ON");
    EXPECT_THROW(ModelVerdictStore{readOnly}, DatabaseError);
}

TEST_F(ModelVerdictStoreTest, ALaterVerdictForTheSamePairReplacesTheFirst) {
    const auto item = evidence("~/Library/Caches/app");
    store.store(verdict(ModelDecision::offer, RiskLevel::low, Confidence::low), item);
    // Moving the clock shows that a replacement also renews decided_at: it must read
    // 1,700,000,060, not the first 1,700,000,000.
    now = now.addingSeconds(60);
    const auto later = verdict(ModelDecision::remove, RiskLevel::safe, Confidence::high);
    store.store(later, item);

    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(store.verdict(item, "qwen-1"), later);
    const auto decided = db->query("SELECT key, model, decided_at FROM model_verdicts");
    EXPECT_EQ(*decided[0]["key"].textValue(), item.cacheKey());
    EXPECT_EQ(*decided[0]["model"].textValue(), "qwen-1");
    EXPECT_EQ(*decided[0]["decided_at"].doubleValue(), now.secondsSince1970);
}

TEST_F(ModelVerdictStoreTest, EachModelKeepsItsOwnVerdictAndStoreUsesTheVerdictsModel) {
    const auto item = evidence("~/Downloads/x.dmg");
    const auto first =
        verdict(ModelDecision::remove, RiskLevel::safe, Confidence::high, "None.", "model-a");
    const auto second =
        verdict(ModelDecision::keep, RiskLevel::high, Confidence::high, "All.", "model-b");
    // No model is passed to store; it comes from the verdict's modelVersion, which is why one item
    // ends up with two rows.
    store.store(first, item);
    store.store(second, item);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(store.verdict(item, "model-a"), first);
    EXPECT_EQ(store.verdict(item, "model-b"), second);
    EXPECT_EQ(store.verdict(item, "model-c"), std::nullopt);
    EXPECT_EQ(store.count("model-a"), 1);
    EXPECT_EQ(store.count("model-c"), 0);
}

TEST_F(ModelVerdictStoreTest, AChangedItemGetsANewKeyAndTheOldRowStays) {
    auto item = evidence("~/project/node_modules");
    store.store(verdict(ModelDecision::remove, RiskLevel::safe, Confidence::high), item);
    // The key holds the size only coarsely, by power of two. 5,000,000 lies between 2^22 and 2^23,
    // and 20,000,000 between 2^24 and 2^25, so the lookup misses.
    item.sizeBytes *= 4; // another power of two
    EXPECT_EQ(store.verdict(item, "qwen-1"), std::nullopt);
    item.sizeBytes /= 4;
    item.fileCount = 99; // not part of the key
    EXPECT_NE(store.verdict(item, "qwen-1"), std::nullopt);
    item.hints.push_back("owner is running");
    EXPECT_EQ(store.verdict(item, "qwen-1"), std::nullopt);
    EXPECT_EQ(rows(), 1);
}

TEST_F(ModelVerdictStoreTest, RowsThatDoNotReadAsAVerdictCountAsNotJudged) {
    const auto item = evidence("~/a");
    const auto good =
        JSONValue::from(verdict(ModelDecision::remove, RiskLevel::safe, Confidence::high))
            .serialized();
    std::string wrongAction = good;
    // Both edits leave valid JSON, so these two rows fail on the verdict's own rules: an unknown
    // action, and a required key that is absent.
    wrongAction.replace(wrongAction.find("remove"), 6, "delete");
    std::string missingKey = good;
    missingKey.replace(missingKey.find("\"reason\""), 8, "\"reasons\"");
    // The blob holds the bytes of a perfectly good verdict, yet must not be read as one: the
    // column value has to be text.
    const SQLValue stored[] = {SQLValue(wrongAction), SQLValue(missingKey), SQLValue("{not json"),
                               SQLValue(std::int64_t{7}),
                               SQLValue(SQLValue::Blob(good.begin(), good.end()))};
    for (const auto& value : stored) {
        // Each round writes to the same key and model, so OR REPLACE is needed to avoid a primary
        // key conflict.
        db->execute("INSERT OR REPLACE INTO model_verdicts VALUES (?, 'qwen-1', ?, 0)",
                    {item.cacheKey(), value});
        EXPECT_EQ(store.verdict(item, "qwen-1"), std::nullopt);
    }
}

TEST_F(ModelVerdictStoreTest, PruneKeepsOneModelOrNone) {
    // Three models times two items give six rows; keeping "b" leaves two, and passing no model to
    // keep clears the table.
    for (const char* model : {"a", "b", "c"}) {
        store.store(verdict(ModelDecision::keep, RiskLevel::low, Confidence::high, "x", model),
                    evidence("~/one"));
        store.store(verdict(ModelDecision::keep, RiskLevel::low, Confidence::high, "x", model),
                    evidence("~/two"));
    }
    store.prune("b");
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(store.count("b"), 2);
    store.prune(std::nullopt);
    EXPECT_EQ(rows(), 0);
}

TEST_F(ModelVerdictStoreTest, FailuresAfterCreationAreNotReported) {
    // With the table gone every statement of the store fails, which stands for any database error
    // after creation. Callers then see an item that was not judged.
    db->executeScript("DROP TABLE model_verdicts;");
    const auto item = evidence("~/a");
    EXPECT_NO_THROW(
        store.store(verdict(ModelDecision::keep, RiskLevel::low, Confidence::high), item));
    EXPECT_EQ(store.verdict(item, "qwen-1"), std::nullopt);
    EXPECT_EQ(store.count("qwen-1"), 0);
    EXPECT_NO_THROW(store.prune(std::nullopt));
}

} // namespace
} // namespace orvane
