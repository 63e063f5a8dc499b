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
// killed at its `stop`-th open of a folder or file of one of `names`; true when it was killed
// before it finished. A program, not a fork of the test: a fork copies no thread but the
// caller's, and a lock another thread held then (the index's own, building its indexes) stays
// held.
bool killedRescan(const ScanFixture& f, const std::string& folder, int stop,
                  const std::vector<std::string>& names) {
    const std::string program = testing::builtProgram("rescan-killed-child").string();
    std::vector<std::string> arguments = {program, f.data.path().string(), folder,
                                          std::to_string(mebibyte), std::to_string(stop)};
    arguments.insert(arguments.end(), names.begin(), names.end());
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
    // The folders and files at whose opens the rescan is killed.
    std::vector<std::string> stops = {"a", "b", "c", "deep", "d", "new"};
};

// Rescans `round.rescanned` killed at each open of its stops in turn, and run again to its
// end after each kill: the index ends as a fresh walk writes it, whatever the kill left.
void killAtEveryStop(const KillRound& round, int firstWork) {
    bool finished = false;
    for (int stop = 1; !finished; ++stop) {
        SCOPED_TRACE(std::string(round.name) + ", killed at open " + std::to_string(stop));
        ScanFixture f;
        round.build(f);
        const StorageScanner scanner = walkedScanner(f, mebibyte);
        round.change(f);

        finished = !killedRescan(f, f.at(round.rescanned), stop, round.stops);
        scanner.rescanDirectory(f.at(round.rescanned), mebibyte);
        EXPECT_EQ(rowsWithoutPlacement(indexedRows(f.db())),
                  rowsWithoutPlacement(freshWalkRows(f, mebibyte)));
        ASSERT_LT(stop, 400) << "the rescan never finished";
        EXPECT_TRUE(!finished || stop > firstWork) << round.name << ": killed nowhere";
    }
}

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
        // The relisting of the other names' folders lies after the rescan's own listing.
        killAtEveryStop(round, 2);
    }
}

// Second names of files that live in other folders are added to one folder, directly or in a
// new subfolder of it; the files are too small for rows of their own, so only a walk of the
// whole tree finds the names that count them. The rescan of that folder is killed at every
// point of its work, its own commit and the walk after it, and run again to its end: no
// file's blocks are counted twice.
TEST(StorageRescanKills, SecondNamesAddedToAFolderAreCountedOnceWhereverARescanIsKilled) {
    constexpr int folders = 8;
    constexpr int filesEach = 12;
    const auto home = [](const ScanFixture& f) {
        for (int folder = 0; folder < folders; ++folder) {
            const std::string name = "d" + std::to_string(folder);
            f.tree.makeFolder(name);
            for (int file = 0; file < filesEach; ++file) {
                f.tree.writeFile(name + "/f" + std::to_string(file), 3000);
            }
        }
    };
    std::vector<std::string> stops = {"n"};
    for (int folder = 0; folder < folders; ++folder) {
        stops.push_back("d" + std::to_string(folder));
    }
    const auto linkInto = [](const std::string& into) {
        return [into](const ScanFixture& f) {
            if (into != "d1") {
                f.tree.makeFolder(into);
            }
            for (int folder = 2; folder < folders; ++folder) {
                const std::string name = "d" + std::to_string(folder);
                fs::create_hard_link(f.at(name + "/f5"), f.at(into + "/second-of-" + name));
            }
        };
    };
    const KillRound rounds[] = {
        {"second names beside the folder's files", home, linkInto("d1"), "d1", stops},
        {"second names in a new subfolder", home, linkInto("d1/n"), "d1", stops},
    };
    for (const KillRound& round : rounds) {
        killAtEveryStop(round, 1);
    }
}

} // namespace
} // namespace orvane
