#include "KestrinSession.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

// One file put into the quarantine by the tool; its path.
std::string quarantineAFile(const KestrinSession& session, const std::string& name = "notes.txt") {
    const std::string file = session.home() + "/" + name;
    session.writeFile(file, "notes of " + name);
    const auto removed = session.run({"remove", file, "--confirm"});
    EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
    EXPECT_FALSE(fs::exists(file));
    return file;
}

// What a crash or a full disk can leave of the main database: a file of no bytes.
void emptyTheDatabase(const KestrinSession& session) {
    const fs::path database = session.dataFolder() + "/orvane.sqlite";
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::remove(database.string() + suffix);
    }
    fs::resize_file(database, 0);
}

const JSONValue::Array& array(const KestrinResult& result, const char* key) {
    static const JSONValue::Array none;
    const JSONValue* value = result.json()[key];
    return value != nullptr && value->arrayValue() != nullptr ? *value->arrayValue() : none;
}

std::string text(const JSONValue& object, const char* key) {
    const JSONValue* value = object[key];
    return value != nullptr && value->stringValue() != nullptr ? *value->stringValue() : "";
}

TEST(QuarantineFoundCommandTest, AnEmptiedDatabaseListsTheQuarantineAndPutsItemsBack) {
    const KestrinSession session;
    const std::string first = quarantineAFile(session, "first.txt");
    const std::string second = quarantineAFile(session, "second.txt");
    emptyTheDatabase(session);

    const auto listed = session.run({"quarantine", "list"});
    ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
    EXPECT_TRUE(array(listed, "items").empty()) << listed.out;
    const auto& found = array(listed, "found");
    ASSERT_EQ(found.size(), 2u) << listed.out;
    std::set<std::string> paths;
    for (const JSONValue& item : found) {
        paths.insert(text(item, "path"));
        EXPECT_EQ(text(item, "note"), "found in the quarantine folder, not in its journal");
    }
    EXPECT_EQ(paths, (std::set<std::string>{first, second}));
    EXPECT_GT(*listed.json()["bytes"]->numberValue(), 0) << listed.out;

    const auto restored =
        session.run({"quarantine", "restore", text(found[0], "key"), text(found[1], "key")});
    ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
    EXPECT_EQ(KestrinSession::readFile(first), "notes of first.txt");
    EXPECT_EQ(KestrinSession::readFile(second), "notes of second.txt");

    const auto after = session.run({"quarantine", "list"});
    EXPECT_EQ(after.status, 0) << after.out << after.err;
    EXPECT_EQ(after.json()["found"], nullptr) << after.out;
}

TEST(QuarantineFoundCommandTest, AFoundItemWithoutItsRecordedPlaceGoesIntoTheChosenFolder) {
    const KestrinSession session;
    quarantineAFile(session);
    // A batch made before the tool kept notes of where items came from.
    for (const auto& batch : fs::directory_iterator(session.dataFolder() + "/Quarantine")) {
        for (const auto& entry : fs::directory_iterator(batch.path())) {
            if (entry.path().filename().string().starts_with(".kestrin-origin-")) {
                fs::remove(entry.path());
            }
        }
    }
    emptyTheDatabase(session);

    const auto listed = session.run({"quarantine", "list"});
    ASSERT_EQ(array(listed, "found").size(), 1u) << listed.out;
    const JSONValue& item = array(listed, "found").front();
    EXPECT_TRUE(item["path"]->isNull()) << listed.out;
    const std::string key = text(item, "key");

    const auto refused = session.run({"quarantine", "restore", key});
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("choose a folder"), std::string::npos) << refused.out;

    const std::string into = session.home() + "/Recovered";
    const auto restored = session.run({"quarantine", "restore", key, "--to", into});
    ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
    EXPECT_EQ(KestrinSession::readFile(into + "/notes.txt"), "notes of notes.txt");
}

// A folder of the data folder that the quarantine does not use, replaced by a file.
class ReplacedDataFolderTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ReplacedDataFolderTest, TheQuarantineStillWorksAndOtherCommandsNameTheEntry) {
    const KestrinSession session;
    const std::string file = quarantineAFile(session);
    const fs::path replaced = fs::path(session.dataFolder()) / GetParam();
    fs::remove_all(replaced);
    session.writeFile(replaced, "a file where a folder belongs");

    const auto listed = session.run({"quarantine", "list"});
    ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
    const auto& items = array(listed, "items");
    ASSERT_EQ(items.size(), 1u) << listed.out;
    const auto id = std::to_string(static_cast<long>(*items.front()["id"]->numberValue()));
    const auto restored = session.run({"quarantine", "restore", id});
    EXPECT_EQ(restored.status, 0) << restored.out << restored.err;
    EXPECT_EQ(KestrinSession::readFile(file), "notes of notes.txt");
    EXPECT_TRUE(fs::is_regular_file(replaced));

    const auto other = session.run({"cleanup", "list"});
    EXPECT_NE(other.status, 0) << other.out;
    const std::string said = other.out + other.err;
    EXPECT_NE(said.find("Kestrin keeps a folder named " + std::string(GetParam())),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(replaced.string() + " is a file"), std::string::npos) << said;
    EXPECT_NE(said.find("Move it out of the way"), std::string::npos) << said;
    EXPECT_EQ(said.find("filesystem error"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_regular_file(replaced));
}

INSTANTIATE_TEST_SUITE_P(Folders, ReplacedDataFolderTest,
                         ::testing::Values("Diagnostics", "Models", "RulePacks"));

// The data folder's volume mounted read-only (a bind mount of the test's own folder), for as
// long as the object lives.
class ReadOnlyBind {
public:
    explicit ReadOnlyBind(const std::string& folder) : folder_(folder) {
        mounted_ = ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
        readOnly_ = mounted_ && ::mount(nullptr, folder.c_str(), nullptr,
                                        MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyBind() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    ReadOnlyBind(const ReadOnlyBind&) = delete;
    ReadOnlyBind& operator=(const ReadOnlyBind&) = delete;
    bool readOnly() const { return readOnly_; }

private:
    std::string folder_;
    bool mounted_ = false;
    bool readOnly_ = false;
};

TEST(QuarantineFoundCommandTest, AReadOnlyDataVolumeStillListsTheQuarantine) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a read-only mount needs root";
    }
    const KestrinSession session;
    const std::string kept = quarantineAFile(session, "kept.txt");
    const std::string other = quarantineAFile(session, "other.txt");
    const ReadOnlyBind readOnly(session.dataHome());
    if (!readOnly.readOnly()) {
        GTEST_SKIP() << "no read-only bind mount here";
    }

    const auto listed = session.run({"quarantine", "list"});
    ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
    std::set<std::string> paths;
    for (const JSONValue& item : array(listed, "items")) {
        paths.insert(text(item, "path"));
    }
    for (const JSONValue& item : array(listed, "found")) {
        paths.insert(text(item, "path"));
    }
    EXPECT_EQ(paths, (std::set<std::string>{kept, other})) << listed.out;
}

} // namespace
} // namespace orvane::testing
