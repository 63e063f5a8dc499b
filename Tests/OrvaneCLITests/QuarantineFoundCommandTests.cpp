/*
 * Damages the quarantine's data folder in several ways and checks that the command-line tool still
 * lists, restores, empties or explains what it holds. Each test quarantines files through the tool
 * while the folder is intact, then harms the database, the origin notes, a neighbouring folder or
 * the volume, and only then runs the commands under test. Items a journal row still describes are
 * read from `items` and restored by numeric id, those recovered from disk from `found` and
 * restored by key. Small helpers read the JSON answers and turn a missing key into a harmless
 * value, so a changed answer fails an expectation instead of dereferencing null.
 */
#include "KestrinSession.hpp"
#include "Support/TestVolume.hpp"

#include <cerrno>
#include <cstring>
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
    // The contents carry the file's name: "first.txt" holds "notes of first.txt", so a restore
    // that swapped two items would be noticed.
    session.writeFile(file, "notes of " + name);
    const auto removed = session.run({"remove", file, "--confirm"});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return the path.
    EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
    EXPECT_FALSE(fs::exists(file));
    return file;
}

// What a crash or a full disk can leave of the main database: a file of no bytes.
void emptyTheDatabase(const KestrinSession& session) {
    const fs::path database = session.dataFolder() + "/orvane.sqlite";
    // SQLite keeps recent writes in the -wal file beside the database, so both side files go too
    // and no rows remain next to the emptied one. A side file that does not exist is no error for
    // `fs::remove`.
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::remove(database.string() + suffix);
    }
    // The database has to exist already, since `resize_file` throws otherwise; a command of the
    // tool must have run before.
    fs::resize_file(database, 0);
}

// The answer is a reference, so pass a named result that outlives its use, not a temporary. A
// missing key or a value of another type gives the shared empty array.
const JSONValue::Array& array(const KestrinResult& result, const char* key) {
    static const JSONValue::Array none;
    const JSONValue* value = result.json()[key];
    return value != nullptr && value->arrayValue() != nullptr ? *value->arrayValue() : none;
}

// A missing key, null and any other value that is no string all give "", so a test that needs null
// itself asks `isNull` instead.
std::string text(const JSONValue& object, const char* key) {
    const JSONValue* value = object[key];
    return value != nullptr && value->stringValue() != nullptr ? *value->stringValue() : "";
}

// With its rows gone, an item is known only by what lies in the quarantine folder: it moves from
// `items` to `found`, and its key takes the place of the row's id.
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
    // A set, so the order in which the items are found does not matter.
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
    // With nothing left to find, the key is left out altogether rather than given as an empty
    // array.
    EXPECT_EQ(after.json()["found"], nullptr) << after.out;
}

TEST(QuarantineFoundCommandTest, AFoundItemWithoutItsRecordedPlaceGoesIntoTheChosenFolder) {
    const KestrinSession session;
    quarantineAFile(session);
    // A batch made before the tool kept notes of where items came from.
    for (const auto& batch : fs::directory_iterator(session.dataFolder() + "/Quarantine")) {
        // The origin notes lie beside the items in their batch folder. Every entry of the
        // quarantine folder must itself be a folder here, or opening it throws.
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
    // The key is present and null: the item is still listed, with its origin unknown.
    EXPECT_TRUE(item["path"]->isNull()) << listed.out;
    const std::string key = text(item, "key");

    // The refusal must leave the item where it is, because the same key is restored again below.
    const auto refused = session.run({"quarantine", "restore", key});
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("choose a folder"), std::string::npos) << refused.out;

    // The test does not create this folder; the restore has to, and the item keeps its own name
    // inside it.
    const std::string into = session.home() + "/Recovered";
    const auto restored = session.run({"quarantine", "restore", key, "--to", into});
    ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
    EXPECT_EQ(KestrinSession::readFile(into + "/notes.txt"), "notes of notes.txt");
}

// The notes of where items came from, removed as if their batch was made before notes were
// kept; `keep` names the one original path whose note stays.
void forgetWhereItemsCameFrom(const KestrinSession& session, const std::string& keep = "") {
    for (const auto& batch : fs::directory_iterator(session.dataFolder() + "/Quarantine")) {
        for (const auto& entry : fs::directory_iterator(batch.path())) {
            const std::string name = entry.path().filename().string();
            // A note's name ends with the name of its item, so keeping "/home/placed.txt" spares
            // the note ending in "placed.txt" and drops the one for "lost.txt". The names used
            // together must not end in one another. The test for an empty `keep` is needed because
            // every name ends with "", which would spare all notes.
            if (name.starts_with(".kestrin-origin-") &&
                (keep.empty() || !name.ends_with(fs::path(keep).filename().string()))) {
                fs::remove(entry.path());
            }
        }
    }
}

// Sizes and counts are not negative, so -1 tells a missing number from a real 0.
double number(const KestrinResult& result, const char* key) {
    const JSONValue* value = result.json()[key];
    return value != nullptr && value->numberValue() ? *value->numberValue() : -1;
}

// Found items count in the status's total and go when the quarantine is emptied.
TEST(QuarantineFoundCommandTest, FoundItemsCountInTheStatusAndAreEmptied) {
    const KestrinSession session;
    quarantineAFile(session, "first.txt");
    quarantineAFile(session, "second.txt");
    emptyTheDatabase(session);
    const auto listed = session.run({"quarantine", "list"});
    ASSERT_EQ(array(listed, "found").size(), 2u) << listed.out;
    const double held = number(listed, "bytes");
    // Without this check, two missing numbers would both read as -1 and the comparison with the
    // status would pass.
    ASSERT_GT(held, 0) << listed.out;

    const auto status = session.run({"status"});
    ASSERT_EQ(status.status, 0) << status.out << status.err;
    EXPECT_EQ(number(status, "quarantine_bytes"), held) << status.out;

    const auto emptied = session.run({"quarantine", "empty", "--confirm"});
    ASSERT_EQ(emptied.status, 0) << emptied.out << emptied.err;
    EXPECT_EQ(number(emptied, "emptied"), 2) << emptied.out;
    const auto after = session.run({"quarantine", "list"});
    EXPECT_EQ(after.json()["found"], nullptr) << after.out;
    EXPECT_EQ(number(after, "bytes"), 0) << after.out;
    EXPECT_EQ(number(session.run({"status"}), "quarantine_bytes"), 0);
    // The folder itself must survive the emptying, as `is_empty` throws for a path that does not
    // exist.
    EXPECT_TRUE(fs::is_empty(session.dataFolder() + "/Quarantine"));
}

// The uninstaller puts found items back to the places their notes recorded; one whose place
// was not recorded is named and kept, beside the home folder's other files.
TEST(QuarantineFoundCommandTest, TheUninstallerPutsFoundItemsBackAndKeepsThoseWithoutAPlace) {
    if (KestrinSession().uninstallNeedsAdministrator()) {
        GTEST_SKIP() << "parts of the product are installed on this machine";
    }
    const KestrinSession session;
    const std::string placed = quarantineAFile(session, "placed.txt");
    quarantineAFile(session, "lost.txt");
    forgetWhereItemsCameFrom(session, placed);
    emptyTheDatabase(session);
    const auto listed = session.run({"quarantine", "list"});
    std::string unplacedKey;
    // Only the item without a note has a null path, so this picks the key of lost.txt. The key
    // doubles as the item's path below the quarantine folder, which the checks on the kept file
    // rely on.
    for (const JSONValue& item : array(listed, "found")) {
        if (item["path"]->isNull()) {
            unplacedKey = text(item, "key");
        }
    }
    ASSERT_FALSE(unplacedKey.empty()) << listed.out;

    // Without --confirm this only states the plan, which counts both items although just one of
    // them has a place to return to.
    const auto plan = session.run({"uninstall", "--restore-quarantine"});
    EXPECT_NE(plan.out.find("Put the 2 items in the quarantine back where they were."),
              std::string::npos)
        << plan.out;
    const auto result = session.run({"uninstall", "--restore-quarantine", "--confirm"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(number(result, "restored"), 1) << result.out;
    EXPECT_EQ(KestrinSession::readFile(placed), "notes of placed.txt");
    const std::string keptFolder = session.home() + "/Kestrin Quarantine";
    // The answer names the item by its old path in the data folder, which is gone by the end;
    // `kept_quarantine` says where it lies now, under the same key.
    EXPECT_EQ(*result.json()["not_restored"],
              JSONValue::array({session.dataFolder() + "/Quarantine/" + unplacedKey}))
        << result.out;
    EXPECT_EQ(text(result.json(), "kept_quarantine"), keptFolder) << result.out;
    EXPECT_EQ(KestrinSession::readFile(keptFolder + "/" + unplacedKey), "notes of lost.txt");
    EXPECT_FALSE(fs::exists(session.dataFolder()));
}

// A folder of the data folder that the quarantine does not use, replaced by a file.
class ReplacedDataFolderTest : public ::testing::TestWithParam<const char*> {};

// The database stays intact here, so the file is listed under `items` with an id. The parameter is
// both the folder replaced and the name the refusal must mention.
TEST_P(ReplacedDataFolderTest, TheQuarantineStillWorksAndOtherCommandsNameTheEntry) {
    const KestrinSession session;
    const std::string file = quarantineAFile(session);
    const fs::path replaced = fs::path(session.dataFolder()) / GetParam();
    // Works whether or not the tool has created the folder yet.
    fs::remove_all(replaced);
    session.writeFile(replaced, "a file where a folder belongs");

    const auto listed = session.run({"quarantine", "list"});
    ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
    const auto& items = array(listed, "items");
    ASSERT_EQ(items.size(), 1u) << listed.out;
    // JSON numbers are doubles; without the cast, id 1 would become "1.000000" on the command
    // line.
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
    // The standard library's own exception text begins with these words, so finding them would
    // mean a raw exception reached the user in place of the explanation.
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
        // Linux ignores the read-only flag when a bind mount is first made, so it takes a second
        // call. Binding the folder onto itself gives it a mount of its own, and the remount leaves
        // the rest of the volume writable.
        mounted_ = ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
        readOnly_ = mounted_ && ::mount(nullptr, folder.c_str(), nullptr,
                                        MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyBind() {
        // Asks `mounted_`, not `readOnly_`, so a bind whose remount failed is undone as well. The
        // detaching flag lets the unmount succeed even while something still uses the folder.
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    // A copy would unmount the same folder a second time.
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
    // Declared after the session, so it is unmounted first and the session is destroyed with its
    // folder writable again.
    const ReadOnlyBind readOnly(session.dataHome());
    // Even root can be denied mounts, as in many containers.
    if (!readOnly.readOnly()) {
        GTEST_SKIP() << "no read-only bind mount here";
    }

    const auto listed = session.run({"quarantine", "list"});
    ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
    // An item may appear in either list, depending on whether the journal can be read from this
    // volume; what counts is that neither is lost.
    std::set<std::string> paths;
    for (const JSONValue& item : array(listed, "items")) {
        paths.insert(text(item, "path"));
    }
    for (const JSONValue& item : array(listed, "found")) {
        paths.insert(text(item, "path"));
    }
    EXPECT_EQ(paths, (std::set<std::string>{kept, other})) << listed.out;
}

// The data folder on a volume of its own, remounted read-only: what cannot change says so
// instead of blaming the journal, and the list still answers.
TEST(QuarantineFoundCommandTest, OnAReadOnlyVolumeRestoreAndEmptySayTheVolumeIsReadOnly) {
    std::string why;
    const auto volume = TestVolume::make(TestVolume::Kind::ext4, why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    // The volume is declared first, so it outlives the session whose folders lie on it.
    const KestrinSession session(volume->mountPoint());
    quarantineAFile(session, "kept.txt");
    // Without the bind flag this makes the whole file system read-only, not just one mount of it.
    // It would fail while a file on it were open for writing, so it comes after the tool's run has
    // ended.
    ASSERT_EQ(
        ::mount(nullptr, volume->mountPoint().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);

    const auto listed = session.run({"quarantine", "list"});
    ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
    const std::string sentence = "The data folder " + session.dataFolder() +
                                 " is on a read-only volume, so nothing in the quarantine can be "
                                 "put back or deleted until it is writable; nothing was changed.";
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"quarantine", "restore", "1"},
          std::vector<std::string>{"quarantine", "empty", "--confirm"}}) {
        const auto refused = session.run(command);
        EXPECT_EQ(refused.status, 1) << command[1] << refused.out;
        const std::string said = refused.out + refused.err;
        EXPECT_NE(said.find(sentence), std::string::npos) << said;
        EXPECT_EQ(said.find("could not be read"), std::string::npos) << said;
    }
}

} // namespace
} // namespace orvane::testing
