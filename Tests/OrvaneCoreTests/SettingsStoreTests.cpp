/*
 * Tests a key and value table for settings, kept in a SQLite file that the fixture creates anew
 * for each test. Single values go through set and string, typed ones through setValue and value as
 * JSON, and the whole settings document through save and load under the key "settings". Reading is
 * forgiving: missing or unreadable data gives defaults or an empty optional. Writing is strict and
 * throws on a database error. Sanitizing happens both on load and on save, so bad numbers in the
 * row do not reach the caller.
 */
#include "OrvaneCore/Stores/SettingsStore.hpp"
#include "Support/TemporaryFolder.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = Database::open(folder / "orvane.sqlite");
        store = std::make_unique<SettingsStore>(db);
    }
    // Runs before the members are destroyed, so the test's handles to the database are gone while
    // the temporary folder still exists.
    void TearDown() override {
        store.reset();
        db.reset();
    }

    testing::TemporaryFolder temporary;
    // Refers into temporary and must therefore stay declared after it.
    const fs::path& folder = temporary.path();
    std::shared_ptr<Database> db;
    std::unique_ptr<SettingsStore> store;
};

TEST_F(SettingsStoreTest, LoadGivesDefaultsForAnythingButAReadableObject) {
    const AppSettings defaults;
    EXPECT_EQ(store->load(), defaults); // no row
    // Covers text that does not parse, valid JSON of the wrong type, and an object without
    // members. The last one is readable, but with nothing set it equals the defaults too.
    for (const char* stored : {"not json", "", "[1,2]", "\"text\"", "null", "{}", "{\"a\":"}) {
        store->set("settings", stored);
        EXPECT_EQ(store->load(), defaults) << stored;
    }
    // A blob where text belongs is unreadable too.
    db->execute("UPDATE kv SET value = x'7b7d' WHERE key = 'settings'");
    EXPECT_EQ(store->load(), defaults);
}

TEST_F(SettingsStoreTest, LoadSanitizesWithoutWritingBack) {
    const std::string stored = R"({"chargeCeilingPercent":87,"scanEveryDays":2})";
    store->set("settings", stored);
    const auto loaded = store->load();
    // 87 is read as 85 and the interval of 2 passes unchanged, while the row still holds the
    // original text with 87.
    EXPECT_EQ(loaded.chargeCeilingPercent, 85);
    EXPECT_EQ(loaded.scanEveryDays, 2);
    EXPECT_EQ(store->string("settings"), stored);
}

TEST_F(SettingsStoreTest, SaveStoresTheSanitizedDocumentAsCompactJSON) {
    AppSettings settings;
    settings.chargeCeilingPercent = 87;
    settings.cloudModel = "model/with-slash";
    settings.menuBarMetrics = {"gpu"};
    settings.activeProfile = PerformanceProfileID::developer;
    settings.retention.rawSeconds = 3600;
    store->save(settings);

    const auto text = store->string("settings");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find('\n'), std::string::npos);
    const auto stored = JSONValue::parse(*text);
    // Indexing a JSON object gives a pointer to the member, null when it is absent. Here the row
    // itself holds 85, so saving has sanitized before writing.
    EXPECT_EQ(*stored["chargeCeilingPercent"], JSONValue(85));
    EXPECT_EQ(stored["localModelEnabled"], nullptr);

    const auto loaded = store->load();
    // Compared with the sanitized copy, because the settings as assigned still carry 87 and would
    // not match.
    EXPECT_EQ(loaded, settings.sanitized());
    EXPECT_EQ(loaded.cloudModel, "model/with-slash");
    EXPECT_EQ(loaded.retention.rawSeconds, 3600);
}

// History is pruned by the stored retention: no damaged or hostile value may shorten it.
TEST_F(SettingsStoreTest, DamagedRetentionNeverShortensHistory) {
    const RetentionPolicy standard;
    struct Case {
        const char* retention;
        RetentionPolicy expected;
    };
    // Zero and negative lengths bring back the standard policy, whereas small positive ones are
    // raised to a minimum per level: 5 becomes 60, 3600, 86400 and 86400. One unreadable number
    // spoils the whole policy: beside 1e400, which no double can hold, the 1s are not raised but
    // replaced by the standard values.
    const Case cases[] = {
        {R"({"rawSeconds":0,"minuteSeconds":0,"hourSeconds":0,"daySeconds":0})", standard},
        {R"({"rawSeconds":-1,"minuteSeconds":-1,"hourSeconds":-1,"daySeconds":-1})", standard},
        {R"({"rawSeconds":1e400,"minuteSeconds":1,"hourSeconds":1,"daySeconds":1})", standard},
        {R"({"rawSeconds":5,"minuteSeconds":5,"hourSeconds":5,"daySeconds":5})",
         {60, 3600, 86400, 86400}},
        {R"({"rawSeconds":"0","minuteSeconds":0,"hourSeconds":0,"daySeconds":0})", standard},
        {R"([0,0,0,0])", standard},
        {R"(null)", standard},
    };
    for (const auto& c : cases) {
        store->set("settings", std::string(R"({"retention":)") + c.retention + "}");
        EXPECT_EQ(store->load().retention, c.expected) << c.retention;
    }
}

TEST_F(SettingsStoreTest, SetReplacesAndDeletesSingleValues) {
    EXPECT_EQ(store->string("perProcessNetwork"), std::nullopt);
    store->set("perProcessNetwork", "1");
    EXPECT_EQ(store->string("perProcessNetwork"), "1");
    store->set("perProcessNetwork", "0");
    EXPECT_EQ(store->string("perProcessNetwork"), "0");
    // A second set on the same key must overwrite its row, so the count stays at one.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM kv"), SQLValue(1));
    // Setting an empty optional deletes the row instead of storing an empty value.
    store->set("perProcessNetwork", std::nullopt);
    EXPECT_EQ(store->string("perProcessNetwork"), std::nullopt);
    store->set("never-set", std::nullopt); // deleting a missing key is no error
    EXPECT_EQ(db->scalar("SELECT count(*) FROM kv"), SQLValue(0));
}

TEST_F(SettingsStoreTest, ValuesRoundTripAsJSONAndUnreadableOnesAreAbsent) {
    store->setValue("policy", RetentionPolicy{60, 3600, 86400, 86400});
    EXPECT_EQ(store->value<RetentionPolicy>("policy"), (RetentionPolicy{60, 3600, 86400, 86400}));
    store->setValue("names", std::vector<std::string>{"a", "b"});
    EXPECT_EQ(store->value<std::vector<std::string>>("names"),
              (std::vector<std::string>{"a", "b"}));
    // Valid JSON of another shape counts as absent, just like a missing key: a list of names is no
    // retention policy.
    EXPECT_EQ(store->value<RetentionPolicy>("names"), std::nullopt);
    EXPECT_EQ(store->value<int>("missing"), std::nullopt);
    store->set("broken", "{");
    EXPECT_EQ(store->value<JSONValue>("broken"), std::nullopt);
}

TEST_F(SettingsStoreTest, ReadsNeverFailButWritesDo) {
    store->set("settings", R"({"chargeCeilingPercent":60})");
    // Without its table the store can neither read nor write, which shows the two error rules side
    // by side.
    db->execute("DROP TABLE kv");
    EXPECT_EQ(store->string("settings"), std::nullopt);
    EXPECT_EQ(store->load(), AppSettings());
    EXPECT_EQ(store->value<int>("settings"), std::nullopt);
    EXPECT_THROW(store->set("a", "b"), DatabaseError);
    EXPECT_THROW(store->save(AppSettings()), DatabaseError);
}

TEST_F(SettingsStoreTest, TableSurvivesReopeningAndMigratesOnce) {
    store->set("k", "v");
    store.reset();
    db.reset();
    db = Database::open(folder / "orvane.sqlite");
    // The second store finds its table already there. It must keep the row and leave the recorded
    // version at 1.
    SettingsStore reopened(db);
    EXPECT_EQ(reopened.string("k"), "v");
    EXPECT_EQ(db->scalar("SELECT version FROM schema_version WHERE component = 'settings'"),
              SQLValue(1));
}

} // namespace
} // namespace orvane
