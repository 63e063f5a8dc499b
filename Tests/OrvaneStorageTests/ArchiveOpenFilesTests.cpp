#include "OrvaneStorage/Safety/CompressionStop.hpp"
#include "OrvaneStorage/Safety/OpenFiles.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/DesktopApplicationIndex.hpp"
#include "Platform/ProcessDescriptorReader.hpp"
#include "Support/ChildWithOpenFile.hpp"
#include "Support/MappingChild.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

using OpenFiles::Holder;
using OpenFiles::ProcessFacts;
using testing::TemporaryFolder;

struct FakeProcess {
    std::vector<std::string> open;
    std::optional<std::string> executable;
    std::optional<std::string> name;
    pid_t parent = 1;
    std::vector<std::string> arguments;
};

ProcessFacts fakeFacts(const std::map<pid_t, FakeProcess>& table, pid_t own = 9999) {
    const auto shared = std::make_shared<std::map<pid_t, FakeProcess>>(table);
    const auto get = [shared](pid_t pid) -> const FakeProcess* {
        const auto found = shared->find(pid);
        return found == shared->end() ? nullptr : &found->second;
    };
    ProcessFacts facts;
    facts.processIDs = [shared] {
        std::vector<pid_t> pids;
        for (const auto& [pid, process] : *shared) {
            pids.push_back(pid);
        }
        return pids;
    };
    facts.openPaths = [get](pid_t pid) {
        return get(pid) ? get(pid)->open : std::vector<std::string>{};
    };
    facts.executablePath = [get](pid_t pid) {
        return get(pid) ? get(pid)->executable : std::nullopt;
    };
    facts.shortName = [get](pid_t pid) { return get(pid) ? get(pid)->name : std::nullopt; };
    facts.parentID = [get](pid_t pid) -> std::optional<pid_t> {
        return get(pid) ? std::optional(get(pid)->parent) : std::nullopt;
    };
    facts.arguments = [get](pid_t pid) {
        return get(pid) ? get(pid)->arguments : std::vector<std::string>{};
    };
    facts.ownID = own;
    facts.home = "/home/me";
    return facts;
}

TEST(OpenFiles, AnyInsideTakesThePathOrWhatLiesBeneathIt) {
    struct Case {
        const char* path;
        std::set<std::string> open;
        bool inside;
    };
    const std::vector<Case> cases{
        {"/a/b", {"/a/bc"}, false},
        {"/a/b", {"/a/b"}, true},
        {"/a/b", {"/a/b/c"}, true},
        {"/a/b/", {"/a/b/c"}, true},
        {"/a/b/", {"/a/b"}, false},
        {"/", {"/x"}, true},
        {"/", {}, false},
        {"/home/me/Caf\xC3\xA9", {"/home/me/Cafe\xCC\x81/x"}, true}, // canonically equal
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(OpenFiles::anyInside(testCase.path, testCase.open), testCase.inside)
            << testCase.path;
    }
}

TEST(OpenFiles, HoldersOfEachMatchesExactlyAndHoldersOfAFolderTakeWhatIsInside) {
    const auto facts = fakeFacts({
        {10, {{"/x/folder"}, "/usr/bin/bash", "bash", 1, {"bash"}}},
        {20, {{"/x/folder/file.txt"}, "/usr/bin/vim", "vim", 1, {"vim", "file.txt"}}},
    });
    const auto each = OpenFiles::holdersOfEach({"/x/folder", "/x/other"}, facts);
    ASSERT_EQ(each.size(), 1U);
    ASSERT_EQ(each.at("/x/folder").size(), 1U);
    EXPECT_EQ(each.at("/x/folder")[0].pids, std::vector<pid_t>{10});
    const auto all = OpenFiles::holders("/x/folder", facts);
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0].text, "bash, background process 10");
    EXPECT_EQ(all[1].text, "vim file.txt, background process 20");
    EXPECT_EQ(OpenFiles::paths(facts), (std::set<std::string>{"/x/folder", "/x/folder/file.txt"}));
}

// A folder named like the other platform's application bundle makes no application here: its
// programs are processes like any other, each by its own name.
TEST(OpenFiles, AProgramInABundleShapedFolderIsNoApplication) {
    const std::string editor = "/home/me/Photo Editor.app/Contents/MacOS/editor";
    const auto facts = fakeFacts({
        {41, {{"/f"}, editor, "editor", 1, {}}},
        {42, {{"/f"}, editor, "editor helper", 1, {}}},
    });
    const auto list = OpenFiles::holders("/f", facts);
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0].text, "editor, background process 41");
    EXPECT_EQ(list[0].app, std::nullopt);
    EXPECT_EQ(list[1].text, "editor helper, background process 42");
    EXPECT_FALSE(list[1].isProtected);
}

// The processes of an installed desktop application (its flatpak, scope or program, as the
// facts name it) go by the application's name, as one holder; its own processes are asked to
// quit, since it has no bundle.
TEST(OpenFiles, ProcessesOfADesktopApplicationGoByItsName) {
    auto facts = fakeFacts({
        {50, {{"/f"}, "/usr/bin/python3", "python3", 1, {"python3"}}},
        {51, {{"/f"}, "/app/bin/gnome-text-editor", "gnome-text-edit", 1, {}}},
        {52, {{"/f/g"}, "/app/bin/gnome-text-editor", "gnome-text-edit", 51, {}}},
    });
    facts.applicationName = [](pid_t pid) -> std::optional<std::string> {
        return pid == 50 ? std::nullopt : std::optional<std::string>("Text Editor");
    };
    const auto list = OpenFiles::holders("/f", facts);
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0].text, "python3, background process 50");
    EXPECT_EQ(list[1].text, "Text Editor");
    EXPECT_EQ(list[1].app, "Text Editor");
    EXPECT_EQ(list[1].name, "Text Editor");
    EXPECT_EQ(list[1].pids, (std::vector<pid_t>{51, 52}));
    EXPECT_FALSE(list[1].isProtected);
}

TEST(OpenFiles, DescribesEachKindOfProcess) {
    std::map<pid_t, FakeProcess> table{
        {5, {{}, "/opt/kestrin/kestrin", "kestrin", 1, {}}},
        {6, {{}, "/usr/lib/systemd/systemd-journald", std::nullopt, 1, {}}},
        {7,
         {{},
          "/Library/X.framework/Helpers/Tool.app/Contents/MacOS/tool",
          "tool",
          1,
          {"tool", "-v", "--all"}}},
        {8, {{}, "/usr/bin/gnome-terminal.real", "gnome-terminal.", 1, {}}},
        {9, {{}, "/usr/bin/bash", "bash", 8, {"bash"}}},
        {11, {{}, std::nullopt, std::nullopt, 1, {"node", "--inspect", "/home/me/work/server.js"}}},
        {12,
         {{},
          "/usr/bin/node",
          "node",
          1,
          {"node", "/home/me/" + std::string(68, 'a')}}}, // 70 characters once abbreviated
        {13, {{}, "/usr/bin/node", "node", 1, {"node", "/home/me/" + std::string(69, 'a')}}},
    };
    auto facts = fakeFacts(table, 5);
    facts.applicationName = [](pid_t pid) -> std::optional<std::string> {
        return pid == 8 ? std::optional<std::string>("Terminal") : std::nullopt;
    };
    const auto text = [&](pid_t pid) { return OpenFiles::describe(pid, facts).text; };
    EXPECT_EQ(text(5), "Kestrin");
    EXPECT_TRUE(OpenFiles::describe(5, facts).isProtected);
    EXPECT_EQ(text(6), "the system (systemd-journald)");
    EXPECT_TRUE(OpenFiles::describe(6, facts).isProtected);
    EXPECT_EQ(text(7), "tool, background process 7"); // a bundle's shape: no application
    EXPECT_EQ(text(8), "Terminal");
    EXPECT_EQ(text(9), "bash, started from Terminal");
    EXPECT_EQ(OpenFiles::describe(9, facts).app, "Terminal");
    EXPECT_EQ(text(11), "process 11 ~/work/server.js, background process 11");
    EXPECT_EQ(text(12), "node ~/" + std::string(68, 'a') + ", background process 12");
    EXPECT_EQ(text(13), "node …" + std::string(69, 'a') + ", background process 13");
}

// The system's programs are those of its own folders here; a program in /usr/bin or
// /usr/sbin is a packaged program like any other, and a macOS folder means nothing.
TEST(OpenFiles, TheSystemsProgramsAreThoseOfItsOwnFolders) {
    const std::map<pid_t, FakeProcess> table{
        {20, {{}, "/usr/libexec/gvfsd", "gvfsd", 1, {}}},
        {21, {{}, "/usr/lib/polkit-1/polkitd", "polkitd", 1, {}}},
        {22, {{}, "/usr/sbin/cupsd", "cupsd", 1, {"cupsd"}}},
        {23, {{}, "/System/Library/tool", "tool", 1, {"tool"}}},
    };
    const auto facts = fakeFacts(table);
    EXPECT_EQ(OpenFiles::describe(20, facts).text, "the system (gvfsd)");
    EXPECT_EQ(OpenFiles::describe(21, facts).text, "the system (polkitd)");
    EXPECT_TRUE(OpenFiles::describe(21, facts).isProtected);
    EXPECT_EQ(OpenFiles::describe(22, facts).text, "cupsd, background process 22");
    EXPECT_FALSE(OpenFiles::describe(23, facts).isProtected);
}

// A desktop application's process starts a shell, and the shell a helper whose own program
// belongs to no application: the helper was started from the application.
TEST(OpenFiles, AChildOfADesktopApplicationsProcessIsStartedFromIt) {
    const std::map<pid_t, FakeProcess> table{
        {30, {{}, "/opt/notes/notes", "notes", 1, {"notes"}}},
        {31, {{}, "/usr/bin/dash", "sh", 30, {"sh", "-c", "sleep 30"}}},
        {32, {{"/home/me/held.txt"}, "/usr/bin/sleep", "sleep", 31, {"sleep", "30"}}},
    };
    auto facts = fakeFacts(table);
    facts.applicationName = [](pid_t pid) -> std::optional<std::string> {
        return pid == 30 ? std::optional<std::string>("Notes") : std::nullopt;
    };
    const auto holder = OpenFiles::describe(32, facts);
    EXPECT_EQ(holder.text, "sleep, started from Notes");
    EXPECT_EQ(holder.app, "Notes");
    EXPECT_FALSE(holder.isProtected);
    EXPECT_EQ(OpenFiles::describe(31, facts).text, "sh, started from Notes");
}

// The same with real processes: a desktop entry of a fixture folder whose program (a copy of
// the system's shell) starts `sleep` holding a file open.
TEST(OpenFiles, ARealChildOfADesktopApplicationsProcessIsStartedFromIt) {
    TemporaryFolder folder;
    folder.makeFolder("bin");
    folder.makeFolder("applications");
    const std::string program = folder / "bin/notes-app";
    std::filesystem::copy_file("/bin/dash", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::ofstream(folder / "applications/notes.desktop")
        << "[Desktop Entry]\nType=Application\nName=Notes\nExec=" << program << " %U\n";
    const std::string held = folder / "held.txt";
    folder.writeFile("held.txt", 10);
    const auto applications = std::make_shared<platform::DesktopApplicationIndex>(
        platform::DesktopApplicationIndex::read({folder / "applications"}, {}));
    ASSERT_EQ(applications->applications().size(), 1U);

    // The shell waits for its `sleep`, which alone holds the file (its descriptor 3); both are
    // in the child's own group, so that the end of the test ends the sleep too.
    platform::LaunchOptions options;
    options.ownProcessGroup = true;
    platform::ChildProcess application(program, {"-c", "sleep 30 3<'" + held + "' & wait"},
                                       options);
    auto facts = ProcessFacts::system();
    facts.applicationName = [applications, facts](pid_t pid) -> std::optional<std::string> {
        const auto* found =
            applications->find({}, facts.executablePath(pid).value_or(std::string()));
        return found ? std::optional(found->name) : std::nullopt;
    };
    std::map<std::string, std::vector<Holder>> each;
    for (int attempt = 0; attempt < 500 && !each.contains(held); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        each = OpenFiles::holdersOfEach({held}, facts);
    }
    ASSERT_TRUE(each.contains(held)) << "the sleep never held the file";
    ASSERT_EQ(each.at(held).size(), 1U);
    const Holder& holder = each.at(held).front();
    EXPECT_EQ(holder.text, "sleep, started from Notes");
    EXPECT_EQ(holder.app, "Notes");
    EXPECT_FALSE(holder.isProtected);
    EXPECT_EQ(OpenFiles::describe(application.pid(), facts).text, "Notes");
    application.kill();
}

TEST(OpenFiles, SearchesTwelveAncestorsAndNoFurther) {
    const auto chain = [](int depth) {
        std::map<pid_t, FakeProcess> table;
        table[100] = {{}, "/opt/shell/shell", "shell", 1, {}};
        // Process 200 + depth is the item; its ancestors count down to 201, whose parent is
        // the application.
        for (int level = 1; level <= depth; ++level) {
            table[200 + level] = {
                {}, "/usr/bin/sh", "sh", level == 1 ? 100 : 200 + level - 1, {"sh"}};
        }
        return table;
    };
    const auto facts = [](const std::map<pid_t, FakeProcess>& table) {
        auto made = fakeFacts(table);
        made.applicationName = [](pid_t pid) -> std::optional<std::string> {
            return pid == 100 ? std::optional<std::string>("Shell") : std::nullopt;
        };
        return made;
    };
    EXPECT_EQ(OpenFiles::describe(212, facts(chain(12))).text, "sh, started from Shell");
    EXPECT_EQ(OpenFiles::describe(213, facts(chain(13))).text, "sh, background process 213");
}

TEST(OpenFiles, FindsAFileThatAChildProcessHoldsOpen) {
    TemporaryFolder folder;
    folder.makeFolder("item");
    const std::string file = folder / "item/held.txt";
    folder.writeFile("item/held.txt", 10);
    testing::ChildWithOpenFile holder(file);
    const pid_t child = holder.pid();
    const char byte = holder.told();
    EXPECT_EQ(byte, 'y');

    const auto open = OpenFiles::paths();
    EXPECT_TRUE(open.contains(file));
    EXPECT_TRUE(OpenFiles::anyInside(folder / "item", open));
    const auto each = OpenFiles::holdersOfEach({file, folder / "item"});
    ASSERT_TRUE(each.contains(file));
    EXPECT_FALSE(each.contains(folder / "item"));
    const auto& holders = each.at(file);
    ASSERT_FALSE(holders.empty());
    EXPECT_NE(std::find(holders[0].pids.begin(), holders[0].pids.end(), child),
              holders[0].pids.end());
    // The child runs this test program, so it reads as a background process of its own name.
    EXPECT_NE(holders[0].text.find(", background process " + std::to_string(child)),
              std::string::npos)
        << holders[0].text;
    EXPECT_EQ(OpenFiles::holders(folder / "item").size(), 1U);

    holder.letGo();
    EXPECT_FALSE(OpenFiles::paths().contains(file));
}

// Kestrin's own processes hold nothing in use: this one, and its programs ("kestrin…") in
// this program's folder; a program of the same name elsewhere, or another program beside
// Kestrin's, still does.
TEST(OpenFiles, KestrinsOwnProcessesHoldNothingInUse) {
    auto facts = fakeFacts(
        {
            {5, {{"/x/own"}, "/opt/kestrin/bin/kestrin-app", "kestrin-app", 1, {}}},
            {6, {{"/x/scan"}, "/opt/kestrin/bin/kestrin", "kestrin", 1, {"kestrin", "scan"}}},
            {7, {{"/x/beside"}, "/opt/kestrin/bin/editor", "editor", 1, {}}},
            {8, {{"/x/elsewhere"}, "/usr/local/bin/kestrin", "kestrin", 1, {}}},
            {9, {{"/x/below"}, "/opt/kestrin/bin/sub/kestrin", "kestrin", 1, {}}},
        },
        5);
    facts.ownFolder = "/opt/kestrin/bin";
    EXPECT_EQ(OpenFiles::paths(facts),
              (std::set<std::string>{"/x/beside", "/x/elsewhere", "/x/below"}));
    EXPECT_TRUE(OpenFiles::holders("/x/scan", facts).empty());
    EXPECT_TRUE(OpenFiles::holdersOfEach({"/x/own", "/x/scan"}, facts).empty());
    facts.ownFolder.clear();
    EXPECT_EQ(OpenFiles::paths(facts),
              (std::set<std::string>{"/x/scan", "/x/beside", "/x/elsewhere", "/x/below"}))
        << "without a known folder only this process is Kestrin's";
}

// Whether process `pid` holds `target` open, by its descriptor links.
bool holds(pid_t pid, const std::string& target) {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == target) {
            return true;
        }
    }
    return false;
}

// A shell started as `program` that opens `target` for reading, then waits (its sleeps
// without that descriptor, so that the shell alone holds it). A group of its own, so that
// killing it ends the sleep too. Returns once /proc shows the descriptor (the new process
// opens it a moment after it starts).
platform::ChildProcess holdingOpen(const std::filesystem::path& program,
                                   const std::string& target) {
    const platform::LaunchOptions options{std::nullopt, platform::Redirection::nullDevice(),
                                          platform::Redirection::nullDevice(),
                                          platform::Redirection::nullDevice(), true};
    platform::ChildProcess child(
        program, {"-c", "exec 3<\"$0\"; while :; do sleep 600 3<&-; done", target}, options);
    for (int round = 0; round < 5000 && !holds(child.pid(), target); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(holds(child.pid(), target)) << target;
    return child;
}

// A folder's descriptor only reads its listing: a process that holds one (as a scan walking
// the folder does) holds nothing in use, while one holding a file inside still does.
TEST(OpenFiles, AFolderHeldOpenForReadingIsNotInUse) {
    TemporaryFolder folder;
    folder.makeFolder("album/inner");
    folder.writeFile("album/photo.jpg", 10);
    auto listing = holdingOpen("/bin/sh", folder / "album/inner");
    const auto open = OpenFiles::paths();
    EXPECT_FALSE(open.contains(folder / "album/inner"));
    EXPECT_FALSE(OpenFiles::anyInside(folder / "album", open));
    EXPECT_TRUE(OpenFiles::holders(folder / "album").empty());

    auto reading = holdingOpen("/bin/sh", folder / "album/photo.jpg");
    EXPECT_TRUE(OpenFiles::anyInside(folder / "album", OpenFiles::paths()));
    reading.kill();
    listing.kill();
}

// One of Kestrin's programs from this program's folder holding a file: not in use. The same
// program is an ordinary holder when the folder is not Kestrin's.
TEST(OpenFiles, AKestrinProgramHoldingAFileIsNotInUse) {
    TemporaryFolder folder;
    folder.makeFolder("bin");
    folder.makeFolder("item");
    folder.writeFile("item/data.bin", 10);
    const std::filesystem::path program = folder / "bin/kestrin";
    std::filesystem::copy_file("/bin/sh", program);
    auto scan = holdingOpen(program, folder / "item/data.bin");

    auto facts = ProcessFacts::system();
    EXPECT_TRUE(OpenFiles::anyInside(folder / "item", OpenFiles::paths(facts)));
    facts.ownFolder = folder / "bin";
    EXPECT_FALSE(OpenFiles::anyInside(folder / "item", OpenFiles::paths(facts)));
    EXPECT_TRUE(OpenFiles::holders(folder / "item", facts).empty());
    scan.kill();
}

TEST(OpenFiles, ReadsThisProcessFromProc) {
    const platform::ProcessDescriptorReader reader;
    const pid_t self = ::getpid();
    const auto pids = reader.processIDs();
    EXPECT_TRUE(std::binary_search(pids.begin(), pids.end(), self));
    EXPECT_EQ(reader.parentID(self), ::getppid());
    EXPECT_TRUE(reader.executablePath(self).has_value());
    EXPECT_TRUE(reader.shortName(self).has_value());
    EXPECT_FALSE(reader.arguments(self).empty());
    EXPECT_FALSE(reader.executablePath(0).has_value());
    EXPECT_TRUE(platform::ProcessDescriptorReader("/nonexistent").processIDs().empty());
}

// A shared mapping writes into its file with no descriptor left: the process that holds one
// holds the file, and is named for it.
TEST(OpenFiles, AFileMappedByAProcessThatClosedItIsHeldByThatProcess) {
    TemporaryFolder folder;
    folder.makeFolder("item");
    const std::string file = folder / "item/mapped.bin";
    folder.writeFile("item/mapped.bin", 4096);
    testing::MappingChild child(file, 'M', 'N');

    const platform::ProcessDescriptorReader reader;
    const auto open = reader.openPaths(child.pid());
    EXPECT_EQ(std::find(open.begin(), open.end(), file), open.end()) << "no descriptor is left";
    const auto mapped = reader.mappedPaths(child.pid());
    EXPECT_EQ(std::count(mapped.begin(), mapped.end(), file), 1);
    EXPECT_TRUE(OpenFiles::paths().contains(file));
    EXPECT_TRUE(OpenFiles::anyInside(folder / "item", OpenFiles::paths()));
    const auto holders = OpenFiles::holdersOfEach({file});
    ASSERT_TRUE(holders.contains(file));
    ASSERT_EQ(holders.at(file).size(), 1U);
    EXPECT_EQ(holders.at(file)[0].pids, std::vector<pid_t>{child.pid()});
    EXPECT_EQ(OpenFiles::holders(folder / "item").size(), 1U);

    ASSERT_TRUE(child.finish());
    EXPECT_FALSE(OpenFiles::paths().contains(file));
    std::ifstream in(file, std::ios::binary);
    char bytes[2] = {};
    in.read(bytes, 2);
    EXPECT_EQ(std::string(bytes, 2), "MN");
}

// What a maps file lists: the files of mappings once each, their names as the kernel escapes
// them read back; anonymous and special mappings and deleted files are no files held.
TEST(OpenFiles, ReadsTheFilesOfAProcessesMapsAsTheKernelWritesThem) {
    TemporaryFolder proc;
    proc.makeFolder("42");
    const std::string maps =
        "55d0c0a00000-55d0c0a02000 r--p 00000000 fd:01 1311        /usr/bin/editor\n"
        "55d0c0a02000-55d0c0a08000 r-xp 00002000 fd:01 1311        /usr/bin/editor\n"
        "55d0c1b3e000-55d0c1b5f000 rw-p 00000000 00:00 0           [heap]\n"
        "7f1e4c000000-7f1e4c001000 rw-s 00000000 fd:01 2048        /home/me/My Files/db.bin\n"
        "7f1e4c001000-7f1e4c002000 rw-s 00000000 fd:01 2049        /home/me/two\\012lines\n"
        "7f1e4c002000-7f1e4c003000 rw-s 00000000 00:01 77          /dev/zero (deleted)\n"
        "7f1e4c003000-7f1e4c004000 rw-s 00000000 fd:01 2050        /home/me/gone (deleted)\n"
        "7f1e4c004000-7f1e4c005000 rw-p 00000000 00:00 0 \n"
        "7ffd2a1f0000-7ffd2a211000 rw-p 00000000 00:00 0           [stack]\n"
        "7f1e4c005000-7f1e4c006000 rw-s 00000000 fd:01 2051        /home/me/cut";
    std::ofstream(proc / "42/maps") << maps;
    const platform::ProcessDescriptorReader reader(proc.string());
    EXPECT_EQ(reader.mappedPaths(42),
              (std::vector<std::string>{"/usr/bin/editor", "/home/me/My Files/db.bin",
                                        "/home/me/two\nlines"}));
    EXPECT_TRUE(reader.mappedPaths(43).empty());
}

TEST(CompressionStop, OnceRequestedStaysRequested) {
    CompressionStop stop;
    EXPECT_FALSE(stop.isRequested());
    stop.request();
    stop.request();
    EXPECT_TRUE(stop.isRequested());
}

} // namespace
} // namespace orvane
