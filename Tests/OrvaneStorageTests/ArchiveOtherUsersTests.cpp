#include "ArchiveTestSupport.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"
#include "OrvaneStorage/Safety/OpenFiles.hpp"
#include "Platform/ProcessDescriptorReader.hpp"
#include "Support/MappingChild.hpp"
#include "Support/TemporaryFolder.hpp"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

using testing::TemporaryFolder;
namespace Zrk = ZrkArchive;

constexpr uid_t nobody = 65534;

// Runs `body` in a forked child that has dropped to nobody; what it answers comes back.
std::string asNobody(const std::function<std::string()>& body) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        std::string answer = "could not drop to nobody";
        if (::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0 &&
            ::setresuid(nobody, nobody, nobody) == 0) {
            try {
                answer = body();
            } catch (const std::exception& error) {
                answer = error.what();
            }
        }
        (void)!::write(pipe[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t count = 0; (count = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    return answer;
}

// A home of nobody's with the folders Docs and Notes, written a while before they are
// archived. With `ownVolume` it lies on a tmpfs of its own, where a write through a shared
// mapping never moves a time (on ext4 one does once the journal has written the page back).
struct NobodysHome {
    TemporaryFolder folder = TemporaryFolder::everyoneReaches();
    std::string home = folder / "home";
    bool mounted = false;

    explicit NobodysHome(bool ownVolume = false) {
        std::filesystem::create_directories(home);
        mounted = ownVolume &&
                  ::mount("kestrin-test", home.c_str(), "tmpfs", 0, "size=80m,mode=0755") == 0;
        for (const char* item : {"Docs", "Notes"}) {
            std::filesystem::create_directories(home + "/" + item);
            testing::writeText(home + "/" + item + "/a.txt", "first");
            testing::writeText(home + "/" + item + "/z.txt", "last");
        }
        std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
            (void)!::lchown(entry.path().c_str(), nobody, nobody);
        }
        (void)!::lchown(home.c_str(), nobody, nobody);
    }
    ~NobodysHome() {
        if (mounted) {
            ::umount2(home.c_str(), MNT_DETACH);
        }
    }
    NobodysHome(const NobodysHome&) = delete;
    NobodysHome& operator=(const NobodysHome&) = delete;

    // Where `relative` of Docs lies while the item is aside; empty when it is not.
    std::string asideFile(const std::string& relative) const {
        for (const auto& entry : std::filesystem::directory_iterator(home)) {
            if (entry.path().filename().string().starts_with(".Docs.zrk-aside-")) {
                return entry.path() / relative;
            }
        }
        return "";
    }
};

std::string notesOf(const Zrk::CreateResult& result) {
    std::string text = result.removedOriginal ? "removed" : "kept";
    for (const auto& note : result.notes) {
        text += "; " + note;
    }
    return text;
}

// A program of another user (root here) maps a file shared, closes it and writes through the
// page it dirtied, which moves no time, after the item was packed. An ordinary user cannot read its
// maps, so no stamp may stand in for the file's content: the check reads every file again and keeps
// the item, and a run that removes says that other users' programs could not be checked.
TEST(ArchiveOtherUsers, AWriteThroughAnotherUsersMappingIsNeverRemoved) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run a program of another user than the archiving one";
    }
    NobodysHome home(true);
    if (!home.mounted) {
        GTEST_SKIP() << "no tmpfs could be mounted here";
    }
    const std::string mapped = home.home + "/Docs/z.txt";
    testing::MappingChild writer(mapped, 'L', 'A');
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));

    const auto answer = asNobody([&]() -> std::string {
        bool wrote = false;
        try {
            Zrk::create(home.home + "/Docs", home.home, nullptr, OpenFiles::paths(), "1.0", nullptr,
                        [&](Zrk::Phase phase, std::int64_t, std::int64_t) {
                            if (phase != Zrk::Phase::checking || wrote) {
                                return;
                            }
                            wrote = true;
                            writer.letWrite();
                            const auto deadline =
                                std::chrono::steady_clock::now() + std::chrono::seconds(10);
                            while (testing::readBytes(home.asideFile("z.txt")) !=
                                       testing::bytesOf("LAst") &&
                                   std::chrono::steady_clock::now() < deadline) {
                                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                            }
                        });
            return "archived";
        } catch (const Zrk::ArchiveError& error) {
            return error.what();
        }
    });
    EXPECT_EQ(answer, "The archive did not match the original (“Docs/z.txt” changed while it "
                      "was being archived), so nothing was removed.");
    EXPECT_EQ(testing::readBytes(mapped), testing::bytesOf("LAst"));
    EXPECT_EQ(testing::readBytes(home.home + "/Docs/a.txt"), testing::bytesOf("first"));

    const auto removed = asNobody(
        [&] { return notesOf(Zrk::create(home.home + "/Notes", home.home, nullptr, {}, "1.0")); });
    EXPECT_EQ(removed, std::string("removed; ") + Zrk::uncheckedOthersNote);
    EXPECT_FALSE(std::filesystem::exists(home.home + "/Notes"));
}

// A process whose holdings cannot be read may hold anything and is counted; one that ended
// meanwhile and a kernel thread hold nothing of a user's, and Kestrin's own are left out.
TEST(ArchiveOtherUsers, ProcessesWhoseHoldingsCannotBeReadAreCounted) {
    TemporaryFolder proc;
    const auto stat = [&](const std::string& pid, const std::string& flags) {
        proc.makeFolder(pid);
        testing::writeText(proc / (pid + "/stat"),
                           pid + " (a (b) c) S 1 1 1 0 -1 " + flags + " 0 0 0 0\n");
    };
    stat("42", "4194560");    // an ordinary process whose fd folder and maps are not there
    stat("43", "2129984");    // a kernel thread (its flags carry 0x00200000)
    proc.makeFolder("44/fd"); // fd and maps readable, stat not: what it shows counts
    testing::writeText(proc / "44/maps", "");
    const platform::ProcessDescriptorReader reader(proc.string());
    EXPECT_EQ(reader.heldPathsIfReadable(42), std::nullopt);
    EXPECT_EQ(reader.heldPathsIfReadable(43), std::vector<std::string>{});
    EXPECT_EQ(reader.heldPathsIfReadable(44), std::vector<std::string>{});
    EXPECT_EQ(reader.heldPathsIfReadable(45), std::vector<std::string>{}) << "ended";

    OpenFiles::ProcessFacts facts;
    facts.processIDs = [] { return std::vector<pid_t>{7, 8, 9}; };
    facts.openPaths = [](pid_t pid) -> std::optional<std::vector<std::string>> {
        if (pid == 8) {
            return std::vector<std::string>{"/x/held.txt"};
        }
        return std::nullopt;
    };
    facts.executablePath = [](pid_t) { return std::optional<std::string>(); };
    facts.ownID = 9;
    const auto survey = OpenFiles::survey(facts);
    EXPECT_EQ(survey.paths, std::set<std::string>{"/x/held.txt"});
    EXPECT_EQ(survey.unreadProcesses, 1U);
}

} // namespace
} // namespace orvane
