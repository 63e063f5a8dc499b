#include "RescanTestSupport.hpp"
#include "Support/BuiltProgram.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvane {
namespace {

using testing::freshWalkRows;
using testing::indexedRows;
using testing::ScanFixture;
using testing::walkedScanner;

namespace fs = std::filesystem;

constexpr std::int64_t mebibyte = 1024 * 1024;

// Runs the rescan of `folder` in a program of its own, over its own opening of the index,
// killed at its `stop`-th open of a folder or file of the tree; true when it was killed before
// it finished. A program, not a fork of the test: a fork copies no thread but the caller's,
// and a lock another thread held then (the index's own, building its indexes) stays held.
bool killedRescan(const ScanFixture& f, const std::string& folder, int stop) {
    const std::string program = testing::builtProgram("rescan-killed-child").string();
    std::vector<std::string> arguments = {program,
                                          f.data.path().string(),
                                          folder,
                                          std::to_string(mebibyte),
                                          std::to_string(stop),
                                          "a",
                                          "b",
                                          "c",
                                          "deep",
                                          "d",
                                          "new"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "status " << status;
    return WIFSIGNALED(status);
}

// The rows as a rescan must leave them whichever name of a linked file counts its blocks (a
// fresh walk counts them at the first name it happens to list): every length and count, and
// the blocks of the tree as a whole.
std::vector<std::string> rowsWithoutPlacement(std::vector<std::string> lines) {
    for (std::size_t k = 1; k < lines.size(); ++k) {
        std::string& line = lines[k];
        const std::size_t from = line.find(" allocated=");
        const std::size_t to = line.find(" files=");
        if (from != std::string::npos && to != std::string::npos &&
            line.find(" kind=1 ") != std::string::npos) {
            line.erase(from, to - from);
        }
    }
    return lines;
}

struct KillRound {
    const char* name;
    std::function<void(const ScanFixture&)> build;
    std::function<void(const ScanFixture&)> change;
    const char* rescanned;
};

void append(const std::string& path, std::size_t bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(bytes, 'g');
}

// A file with names in several folders changes through one of them; a rescan of a folder is
// killed at every point of its work, its own and the relisting of the other names' folders,
// and then run again: the index ends as a fresh walk writes it, whatever the kill left.
TEST(StorageRescanKills, ARescanKilledAnywhereAndRunAgainEndsAsAFreshWalk) {
    const auto spread = [](const ScanFixture& f) {
        for (const char* folder : {"a", "b", "c/deep", "d"}) {
            f.tree.makeFolder(folder);
        }
        f.tree.writeFile("a/f", 10000);
        f.tree.writeFile("d/plain", 5000);
        fs::create_hard_link(f.at("a/f"), f.at("b/g"));
        fs::create_hard_link(f.at("a/f"), f.at("c/deep/h"));
        fs::create_hard_link(f.at("a/f"), f.at("d/i"));
    };
    const KillRound rounds[] = {
        {"grown across blocks", spread, [](const ScanFixture& f) { append(f.at("a/f"), 20000); },
         "a"},
        {"cut within its last block", spread,
         [](const ScanFixture& f) { fs::resize_file(f.at("a/f"), 9000); }, "a"},
        {"the counting name removed, the file grown", spread,
         [](const ScanFixture& f) {
             append(f.at("a/f"), 20000);
             fs::remove(f.at("b/g"));
         },
         "b"},
        {"a new name beside a new subfolder", spread,
         [](const ScanFixture& f) {
             append(f.at("a/f"), 9000);
             f.tree.makeFolder("b/new");
             f.tree.writeFile("b/new/x", 3000);
             fs::create_hard_link(f.at("a/f"), f.at("b/new/j"));
         },
         "b"},
    };
    for (const KillRound& round : rounds) {
        bool finished = false;
        for (int stop = 1; !finished; ++stop) {
            SCOPED_TRACE(std::string(round.name) + ", killed at open " + std::to_string(stop));
            ScanFixture f;
            round.build(f);
            const StorageScanner scanner = walkedScanner(f, mebibyte);
            round.change(f);

            finished = !killedRescan(f, f.at(round.rescanned), stop);
            scanner.rescanDirectory(f.at(round.rescanned), mebibyte);
            EXPECT_EQ(rowsWithoutPlacement(indexedRows(f.db())),
                      rowsWithoutPlacement(freshWalkRows(f, mebibyte)));
            ASSERT_LT(stop, 400) << "the rescan never finished";
            // The relisting of the other names' folders lies after the rescan's own listing.
            EXPECT_TRUE(!finished || stop > 2) << round.name << ": killed nowhere";
        }
    }
}

} // namespace
} // namespace orvane
