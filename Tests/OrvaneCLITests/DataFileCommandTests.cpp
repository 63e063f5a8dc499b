#include "KestrinSession.hpp"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

// Far longer than any of these commands takes, even under the sanitizers: a run still going
// then waits on what stands at the file's name, and fails the test instead of hanging it.
constexpr auto patience = std::chrono::seconds(90);

enum class Planted { fifo, socket };

// What the commands say of the entry.
enum class Told {
    // Nothing: none of them needs the file, and none waits on it.
    nothing,
    // Its name, in each command that it stops and in at least one.
    named,
    // The index alone is remade when what stands at its name can never be one; a command then
    // says so instead of naming it, and may answer as before any scan.
    rebuilt,
};

struct DataFileCase {
    // The file's name in the data folder.
    const char* file;
    Planted planted;
    Told told;
};

std::string caseName(const ::testing::TestParamInfo<DataFileCase>& info) {
    std::string name;
    for (const char* at = info.param.file; *at != '\0'; ++at) {
        name += std::isalnum(static_cast<unsigned char>(*at)) != 0 ? *at : '_';
    }
    return name + (info.param.planted == Planted::fifo ? "_FIFO" : "_socket");
}

// Puts a FIFO or a bound socket where the file was; the socket stays bound for the test's
// life, as a program listening there would keep it.
class PlantedEntry {
public:
    PlantedEntry(const std::string& path, Planted kind) {
        fs::create_directories(fs::path(path).parent_path());
        fs::remove(path);
        if (kind == Planted::fifo) {
            EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
            return;
        }
        // Bound by its name alone from its folder: the whole path may not fit an address.
        socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = fs::path(path).filename().string();
        name.copy(address.sun_path, sizeof address.sun_path - 1);
        const fs::path before = fs::current_path();
        fs::current_path(fs::path(path).parent_path());
        EXPECT_EQ(::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
            << path;
        fs::current_path(before);
        EXPECT_EQ(::listen(socket_, 1), 0);
    }
    ~PlantedEntry() {
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }
    PlantedEntry(const PlantedEntry&) = delete;
    PlantedEntry& operator=(const PlantedEntry&) = delete;

private:
    int socket_ = -1;
};

class DataFileCommand : public ::testing::TestWithParam<DataFileCase> {};

// Every file the data folder holds, replaced by a FIFO and by a socket: no command waits on it,
// and a command it stops names it.
TEST_P(DataFileCommand, SomethingOtherThanAFileAtItsNameHoldsNoCommandUp) {
    const DataFileCase& c = GetParam();
    const KestrinSession session;
    if (const auto shared = session.whyTemporaryFoldersAreShared()) {
        GTEST_SKIP() << *shared;
    }
    const std::string file = session.home() + "/notes.txt";
    session.writeFile(file, "notes");
    ASSERT_EQ(session.run({"scan", "quick"}).status, 0);
    const auto removed = session.run({"remove", file, "--confirm"});
    ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
    const auto listed = session.run({"quarantine", "list"});
    ASSERT_EQ(listed.json()["items"]->arrayValue()->size(), 1u) << listed.out;
    const auto id = std::to_string(
        static_cast<long>(*listed.json()["items"]->arrayValue()->front()["id"]->numberValue()));

    const std::string path = session.dataFolder() + "/" + c.file;
    const PlantedEntry planted(path, c.planted);
    const std::vector<std::vector<std::string>> commands = {{"quarantine", "list"},
                                                            {"status"},
                                                            {"cleanup", "list"},
                                                            {"quarantine", "restore", id},
                                                            {"quarantine", "empty", "--confirm"}};
    bool toldOnce = false;
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front() + (command.size() > 1 ? " " + command[1] : ""));
        const auto run = session.runWithin(command, patience);
        ASSERT_TRUE(run.answered) << "no answer while " << path << " stands there";
        const std::string told = run.out + run.err;
        const bool names = told.find(path) != std::string::npos ||
                           (c.told == Told::rebuilt && told.find("rebuilt") != std::string::npos);
        toldOnce = toldOnce || names;
        if (run.status != 0 && c.told == Told::named) {
            EXPECT_TRUE(names) << told;
        }
    }
    EXPECT_TRUE(toldOnce || c.told == Told::nothing) << "no command named " << path;
    // What stands there is the user's: left in place, or beside the index remade without it.
    struct stat status {};
    const std::string kept = c.told == Told::rebuilt ? path + ".damaged" : path;
    ASSERT_EQ(::lstat(kept.c_str(), &status), 0) << kept;
    EXPECT_EQ(S_ISFIFO(status.st_mode), c.planted == Planted::fifo);
}

std::vector<DataFileCase> everyDataFile() {
    const std::vector<std::pair<const char*, Told>> files = {
        {".space-reserve", Told::named},
        {"quarantine.lock", Told::named},
        {"orvane.sqlite", Told::named},
        {"orvane.sqlite-wal", Told::named},
        {"orvane.sqlite-shm", Told::named},
        {"orvane.sqlite-journal", Told::named},
        {"storage-index.sqlite", Told::rebuilt},
        {"storage-index.sqlite-wal", Told::named},
        {"storage-index.sqlite-shm", Told::named},
        {"storage-index.sqlite-journal", Told::named},
        // Only a scan takes the scan lock, and only an archive writes its register.
        {"storage-index.sqlite-scanlock", Told::nothing},
        {"archive-work", Told::nothing},
        {"active-policies.json", Told::nothing},
        {"PendingDeletions/.kestrin-removing-note", Told::nothing},
    };
    std::vector<DataFileCase> cases;
    for (const auto& [file, told] : files) {
        for (const Planted planted : {Planted::fifo, Planted::socket}) {
            cases.push_back({file, planted, told});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Everywhere, DataFileCommand, ::testing::ValuesIn(everyDataFile()),
                         caseName);

} // namespace
} // namespace orvane::testing
