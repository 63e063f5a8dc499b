/*
 * Runs the system-data code against throwaway root folders: which areas exist, what a scan lists
 * in them, how sizes are measured and when a removal is refused. Paths such as /var/log are given
 * as seen from inside the root, and the root is passed separately, so the real system's folders
 * are not what is examined. Tests first build files under the root, then call areas, scan,
 * measure, validateRemoval or removalRefusal. Scan and removal are checked against the same
 * package lists, because an item shown as removable must also pass the removal rules.
 */
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "Support/TemporaryFolder.hpp"
#include "Support/TestVolume.hpp"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace orvane::SystemData {
namespace {

using orvane::testing::TemporaryFolder;
using orvane::testing::TestVolume;

constexpr std::int64_t MiB = 1024 * 1024;

// Creates the parent folders too, and with 0 bytes still leaves an empty file. Real bytes are
// written instead of extending the file, since the tests compare allocated blocks and a sparse
// file would have hardly any.
void writeBytes(const std::string& path, std::size_t bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << std::string(bytes, 'x');
    out.flush();
}

void setModified(const std::string& path, double secondsSince1970) {
    // Both access and modification time are set, in whole seconds, and a symbolic link would be
    // changed itself instead of its target.
    const struct timespec times[2] = {{static_cast<time_t>(secondsSince1970), 0},
                                      {static_cast<time_t>(secondsSince1970), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The pointer refers into the caller's list, so that list has to outlive it; null means no area
// has exactly this path.
const Area* findArea(const std::vector<Area>& list, const std::string& path) {
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const Area& area) { return area.path == path; });
    return found == list.end() ? nullptr : &*found;
}

TEST(SystemDataAreas, AreTheNamedFoldersInTheirPlacesHereInOrder) {
    const TemporaryFolder root;
    const std::vector<Area> list = areas(root.string());
    // Stops here if the list is too short, as the indexes below would read past its end.
    ASSERT_GE(list.size(), 10u);
    EXPECT_EQ(list[2], (Area{"/var/log", "system log folder", true, true}));
    EXPECT_EQ(list[4], (Area{"/tmp", "system temporary folder emptied at restart", true, true}));
    EXPECT_EQ(list[5], (Area{"/var/cache", "system-wide cache folder", true, true}));
    // The package manager's downloads are one item, which its own command empties.
    ASSERT_NE(findArea(list, "/var/cache/apt/archives"), nullptr);
    EXPECT_EQ(*findArea(list, "/var/cache/apt/archives"),
              (Area{"/var/cache/apt/archives", "Downloaded package files", false, false}));
    ASSERT_NE(findArea(list, "/var/lib"), nullptr);
    ASSERT_NE(findArea(list, "/etc/systemd/system"), nullptr);
    EXPECT_EQ(findArea(list, "/var/db/Spotlight-V100")->removable, false);
    EXPECT_EQ(list.back(), (Area{"/Users/Shared", "folder shared by all accounts", true, true}));
    // The log folder is both the system's and the "system-wide" one here: listed once.
    EXPECT_EQ(std::count_if(list.begin(), list.end(),
                            [](const Area& area) { return area.path == "/var/log"; }),
              1);
    // Swap files are not kept in a folder here; without a swap table there are none.
    EXPECT_EQ(findArea(list, "/private/var/vm"), nullptr);
    EXPECT_EQ(findArea(list, "/var/vm"), nullptr);
    // Areas are system-wide places; nothing inside a user's home folder may become one.
    for (const Area& area : list) {
        EXPECT_FALSE(area.path.starts_with("/root/") || area.path.starts_with("/home/"))
            << area.path;
    }
}

TEST(SystemDataAreas, EverySwapFileIsAnAreaOfItsOwnThatIsNeverRemovable) {
    const TemporaryFolder root;
    // Creates the proc folder as well; the stream below could not open its file without it.
    writeBytes(root / "proc/swaps", 0);
    // The table has a header, tabs and padding between columns, and a partition that is not a
    // file. A space in a name is written as the octal escape \040 (32), so the third entry has to
    // come out as "/var/swap two".
    std::ofstream(root / "proc/swaps")
        << "Filename\tType\tSize\tUsed\tPriority\n"
           "/swapfile                               file\t\t2097148\t\t0\t\t-2\n"
           "/dev/vda3                               partition\t1000\t\t0\t\t-3\n"
           "/var/swap\\040two                        file\t\t1000\t\t0\t\t-4\n";
    const std::vector<Area> list = areas(root.string());
    const Area* first = findArea(list, "/swapfile");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, (Area{"/swapfile",
                            "swap files and the sleep image; the system manages and recreates them",
                            false, false}));
    EXPECT_NE(findArea(list, "/var/swap two"), nullptr);
    EXPECT_EQ(findArea(list, "/dev/vda3"), nullptr);
    // In the swap folder's place: after the Rosetta cache, before the system assets.
    EXPECT_EQ(list[static_cast<std::size_t>(first - list.data()) - 1].path, "/var/db/oah");

    // 3 MiB is above the scan's 1 MiB minimum. Here the area is a file and is itself the listed
    // item, not a folder whose children are listed.
    writeBytes(root / "swapfile", 3 * MiB);
    const std::vector<Item> items = scan(root.string(), MiB, Date(0), 1000);
    const auto swap = std::find_if(items.begin(), items.end(),
                                   [](const Item& item) { return item.path == "/swapfile"; });
    ASSERT_NE(swap, items.end());
    EXPECT_FALSE(swap->removable);
    EXPECT_FALSE(swap->isDirectory);
    // Being visible in the scan does not make it removable: the path equals an area, and areas
    // themselves are refused.
    EXPECT_EQ(std::get<Refusal>(validateRemoval("/swapfile", root.string())),
              Refusal::isAreaItself());
}

// An empty refusal means the item may be removed.
struct RefusalCase {
    const char* path;
    std::optional<Refusal> refusal;
};

class ValidateRemoval : public ::testing::Test {
protected:
    // Runs before each test on a fresh root, so a test cannot see another one's files.
    void SetUp() override {
        for (const char* file :
             {"var/log/syslog.1", "var/log/DiagnosticReports/crash.ips", "var/log/com.apple.x",
              "var/tmp/com.apple.y", "var/lib/AppleWorks/data",
              "var/lib/kestrin/SystemQuarantine/a", "var/cache/com.apple.Safari/c",
              "var/lib/Apple/x", "Users/Shared/Kestrin/charge.json", "real/target", "tmp/x"}) {
            writeBytes(root / file, 10);
        }
        root.makeFolder("etc/systemd/system/Apple Helper.plist");
        // The link sits inside a removable area but leads out of it, to a folder that does contain
        // the file "target".
        std::filesystem::create_directory_symlink(root / "real", root / "var/cache/linked");
    }

    TemporaryFolder root;
};

TEST_F(ValidateRemoval, AppliesTheFirstRuleThatFits) {
    // Order decides the answer. The shape of the path is checked first, then whether it is an
    // area, then whether it lies in a removable one; "/home/someone/file" does not exist here, yet
    // is reported as outside the areas and not as missing. Name rules look at the item below the
    // area: "Apple" and "Apple Helper.plist" match, "AppleWorks" does not. A link is refused both
    // as the item and on the way to it.
    const RefusalCase cases[] = {
        {"/var/log/", Refusal::notAbsolute()},
        {"/var/log/./x", Refusal::notAbsolute()},
        {"/var/log/x/.", Refusal::notAbsolute()},
        {"/var/log/..", Refusal::notAbsolute()},
        {"/var/log/../lib/x", Refusal::notAbsolute()},
        {"relative/x", Refusal::notAbsolute()},
        {"/var//cache/x", Refusal::notAbsolute()},
        {"/", Refusal::notAbsolute()},
        {"/var/log", Refusal::isAreaItself()},
        {"/var/cache/apt/archives", Refusal::isAreaItself()},
        {"/home/someone/file", Refusal::notInRemovableArea()},
        {"/var/db/Spotlight-V100/x", Refusal::notInRemovableArea()},
        {"/System/Library/AssetsV2/x", Refusal::notInRemovableArea()},
        {"/var/cache/com.apple.Safari", Refusal::protectedName("com.apple.Safari")},
        {"/var/lib/Apple/x", Refusal::protectedName("Apple")},
        {"/etc/systemd/system/Apple Helper.plist", Refusal::protectedName("Apple Helper.plist")},
        {"/var/lib/kestrin/SystemQuarantine", Refusal::protectedName("Kestrin")},
        {"/var/lib/kestrin", Refusal::protectedName("Kestrin")},
        {"/Users/Shared/Kestrin", Refusal::protectedName("Kestrin")},
        {"/var/lib/AppleWorks/data", std::nullopt},
        {"/var/log/com.apple.x", Refusal::protectedName("com.apple.x")}, // "/Library/Logs" too
        {"/var/tmp/com.apple.y", std::nullopt},                          // not a vendor's folder
        {"/var/log/syslog.1", std::nullopt},
        {"/var/log/missing", Refusal::missing()},
        {"/var/cache/linked/target", Refusal::symlinkInPath()},
        {"/var/cache/linked", Refusal::symlinkInPath()},
        {"/var/cache/gone/linked", Refusal::missing()},
    };
    for (const RefusalCase& entry : cases) {
        EXPECT_EQ(removalRefusal(entry.path, root.string()), entry.refusal) << entry.path;
    }
    // The explicit length of 19 keeps the NUL and the "x" after the 17 visible characters. A C
    // call would stop at the NUL and act on syslog.1, which is removable, so the whole path has to
    // be refused.
    const std::string withNul("/var/log/syslog.1\0x", 19);
    EXPECT_EQ(removalRefusal(withNul, root.string()), Refusal::notAbsolute());
}

TEST_F(ValidateRemoval, AnItemBelongsToTheInnermostRemovableArea) {
    // Both /var/log and its DiagnosticReports folder are areas and both contain this file; the
    // deeper one must win.
    const auto nested = validateRemoval("/var/log/DiagnosticReports/crash.ips", root.string());
    ASSERT_TRUE(std::holds_alternative<Area>(nested));
    EXPECT_EQ(std::get<Area>(nested).path, "/var/log/DiagnosticReports");
    const auto outer = validateRemoval("/var/log/syslog.1", root.string());
    ASSERT_TRUE(std::holds_alternative<Area>(outer));
    EXPECT_EQ(std::get<Area>(outer).path, "/var/log");
}

// A system root with the package manager's file lists and the folders it and systemd keep.
class PackageOwnedRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* file : {"var/lib/dpkg/status",
                                 "var/lib/apt/lists/x",
                                 "var/lib/systemd/timers/t",
                                 "var/lib/ucf/hashfile",
                                 "var/cache/apt/pkgcache.bin",
                                 "var/cache/debconf/config.dat",
                                 "var/cache/apt/archives/tool_1.0_amd64.deb",
                                 "var/lib/postgresql/15/main/base",
                                 "var/lib/postgresql-old/data",
                                 "var/lib/leftover/state",
                                 "opt/vendor/app/bin/app",
                                 "opt/vendor/notes.txt",
                                 "opt/mine/tool",
                                 "usr/share/applications/tool.desktop",
                                 "usr/share/applications/mimeinfo.cache",
                                 "etc/systemd/system/mine.service",
                                 "etc/systemd/system/shipped.service",
                                 "etc/systemd/system/ltd.vorn.kestrin.charged.service",
                                 "etc/systemd/user/default.target.wants/x.service",
                                 "var/log/dpkg.log"}) {
            writeBytes(root / file, 10);
        }
        root.makeFolder("etc/systemd/system/multi-user.target.wants");
        root.makeFolder("etc/systemd/system/sockets.target.requires");
        root.makeFolder("etc/systemd/system/x.target.upholds");
        // Package lists name the parent folders too, starting with "/.", so "/var/lib" and "/opt"
        // appear without belonging to one package. The last line of tool.list has no newline and
        // must still be read, or shipped.service would look unowned.
        const std::pair<const char*, const char*> lists[] = {
            {"postgresql-15:amd64.list", "/.\n/var\n/var/lib\n/var/lib/postgresql\n"},
            {"vendor-app.list",
             "/.\n/opt\n/opt/vendor\n/opt/vendor/app\n/opt/vendor/app/bin/app\n"},
            {"tool.list", "/.\n/usr/share/applications/tool.desktop\n/etc/systemd/system/"
                          "shipped.service"},
            // Only lists count.
            {"leftover.md5sums", "0123 var/lib/leftover/state\n"},
        };
        root.makeFolder("var/lib/dpkg/info");
        for (const auto& [name, text] : lists) {
            std::ofstream(root / (std::string("var/lib/dpkg/info/") + name)) << text;
        }
    }

    TemporaryFolder root;
};

TEST_F(PackageOwnedRemoval, RefusesWhatAPackageListsAndWhatTheManagersKeep) {
    // Ownership goes upwards from a listed path, and downwards just for a package's own folder
    // under /var/lib. That is why /opt/vendor/notes.txt is free although /opt/vendor is listed,
    // while the unlisted postgresql/15/main/base is refused. Names must match whole components:
    // postgresql-old is not below postgresql. For x.service the refusal names the folder that
    // holds it, default.target.wants.
    const RefusalCase cases[] = {
        {"/var/lib/dpkg", Refusal::managedBySystem("dpkg")},
        {"/var/lib/dpkg/status", Refusal::managedBySystem("dpkg")},
        {"/var/lib/apt/lists", Refusal::managedBySystem("apt")},
        {"/var/lib/systemd", Refusal::managedBySystem("systemd")},
        {"/var/lib/ucf", Refusal::managedBySystem("ucf")},
        {"/var/cache/apt", Refusal::managedBySystem("apt")},
        {"/var/cache/debconf", Refusal::managedBySystem("debconf")},
        {"/etc/systemd/system/multi-user.target.wants",
         Refusal::managedBySystem("multi-user.target.wants")},
        {"/etc/systemd/system/sockets.target.requires",
         Refusal::managedBySystem("sockets.target.requires")},
        {"/etc/systemd/system/x.target.upholds", Refusal::managedBySystem("x.target.upholds")},
        {"/etc/systemd/user/default.target.wants/x.service",
         Refusal::managedBySystem("default.target.wants")},
        {"/etc/systemd/system/ltd.vorn.kestrin.charged.service", Refusal::protectedName("Kestrin")},
        // Listed itself, or holding something listed; the package's name without its
        // architecture.
        {"/var/lib/postgresql", Refusal::ownedByPackage("postgresql-15")},
        {"/opt/vendor", Refusal::ownedByPackage("vendor-app")},
        {"/opt/vendor/app/bin/app", Refusal::ownedByPackage("vendor-app")},
        {"/usr/share/applications/tool.desktop", Refusal::ownedByPackage("tool")},
        {"/etc/systemd/system/shipped.service", Refusal::ownedByPackage("tool")},
        // Below a package's own folder under /var/lib: the service's state, listed or not.
        {"/var/lib/postgresql/15/main/base", Refusal::ownedByPackage("postgresql-15")},
        // Beside what is listed, and what no list names.
        {"/var/lib/postgresql-old", std::nullopt},
        {"/opt/vendor/notes.txt", std::nullopt},
        {"/opt/mine", std::nullopt},
        {"/var/lib/leftover", std::nullopt},
        {"/usr/share/applications/mimeinfo.cache", std::nullopt},
        {"/etc/systemd/system/mine.service", std::nullopt},
        // The package manager empties its downloads with its own command.
        {"/var/cache/apt/archives/tool_1.0_amd64.deb", Refusal::notInRemovableArea()},
        {"/var/log/dpkg.log", std::nullopt},
    };
    // Read once and reused for all the paths; the loop checks that passing the lists in gives the
    // same answer as leaving them out.
    const auto packages = platform::InstalledPackageFiles::read(root.string());
    for (const RefusalCase& entry : cases) {
        EXPECT_EQ(removalRefusal(entry.path, root.string()), entry.refusal) << entry.path;
        const auto withLists = validateRemoval(entry.path, root.string(), packages);
        // Null when the result holds an Area, which stands for "may be removed" and is compared as
        // an empty optional.
        const auto* refusal = std::get_if<Refusal>(&withLists);
        EXPECT_EQ(refusal ? std::optional(*refusal) : std::nullopt, entry.refusal) << entry.path;
    }
}

TEST(SystemDataRefusal, SentencesAndReasons) {
    // These are fragments without a capital or a full stop, so that they can be placed inside a
    // longer sentence, as refusedReason does.
    const std::pair<Refusal, const char*> sentences[] = {
        {Refusal::protectedName("com.apple.Safari"),
         "com.apple.Safari belongs to the system and is left alone"},
        {Refusal::moveFailed("disk full"), "it could not be moved: disk full"},
        {Refusal::notAbsolute(), "not a normalised absolute path"},
        {Refusal::notInRemovableArea(), "not inside an area the helper may clean"},
        {Refusal::isAreaItself(), "an area itself is never removed, only items inside it"},
        {Refusal::symlinkInPath(), "a symbolic link is on the way to the item"},
        {Refusal::missing(), "the item no longer exists"},
        {Refusal::managedBySystem("dpkg"),
         "dpkg belongs to the package manager or the service manager and is left alone"},
        {Refusal::ownedByPackage("postgresql-15"),
         "it belongs to the installed package postgresql-15: remove that package with the package "
         "manager instead"},
        {Refusal::protectedBySystem(),
         "the file system marks it immutable: no app can move or delete it until an "
         "administrator clears that mark"},
    };
    for (const auto& [refusal, sentence] : sentences) {
        EXPECT_EQ(refusal.description(), sentence);
    }
    EXPECT_EQ(notRemovableReason(Refusal::protectedBySystem()),
              "Managed by the system: it is marked immutable, so no app can remove it until an "
              "administrator clears that mark.");
    // A refusal without a wording of its own and no refusal at all share the general sentence.
    for (const std::optional<Refusal>& other :
         {std::optional(Refusal::missing()), std::optional<Refusal>()}) {
        EXPECT_EQ(
            notRemovableReason(other),
            "Managed by the system or outside what Kestrin may clean: shown for information only.");
    }
}

TEST(SystemDataMeasure, CountsAllocatedBlocksWithoutFollowingLinksWithinTheBudget) {
    const TemporaryFolder folder;
    writeBytes(folder / "tree/a", 100'000);
    writeBytes(folder / "tree/sub/b", 50'000);
    std::filesystem::create_symlink(folder / "tree", folder / "tree/sub/loop");
    struct stat status {};
    ASSERT_EQ(::lstat((folder / "tree/a").c_str(), &status), 0);

    std::int64_t budget = 100;
    // Sizes come from st_blocks, which counts units of 512 bytes, and not from the file's length.
    // Measuring a single file costs no budget.
    EXPECT_EQ(measure(folder / "tree/a", budget), (Measured{status.st_blocks * 512, 1}));
    EXPECT_EQ(budget, 100);
    EXPECT_EQ(measure(folder / "missing", budget), (Measured{0, 0}));

    // Reading the tree meets four entries: a, sub, sub/b and sub/loop. Each costs 1, leaving 96,
    // while the starting folder is free. The link is counted but not entered; following it would
    // lead back to the tree without end.
    const Measured whole = measure(folder / "tree", budget);
    EXPECT_EQ(whole.files, 3); // a, b and the link itself
    EXPECT_GT(whole.bytes, 150'000);
    EXPECT_EQ(budget, 100 - 4);
    EXPECT_EQ(sizeOnDisk(folder / "tree"), whole.bytes);

    // With nothing left to spend, the folder is not read and contributes just its own blocks.
    std::int64_t spent = 0;
    ASSERT_EQ(::lstat((folder / "tree").c_str(), &status), 0);
    EXPECT_EQ(measure(folder / "tree", spent), (Measured{status.st_blocks * 512, 0}));
    // One folder is read to its end even when that takes the budget below zero.
    std::int64_t one = 1;
    // The top folder's two entries, a and sub, take the budget from 1 to -1. Then sub is left
    // unread, so a is the one file counted.
    EXPECT_EQ(measure(folder / "tree", one).files, 1);
    EXPECT_EQ(one, -1);
}

// The list says what removal would do: the package manager's state and a package's own
// folder are listed, never as removable.
TEST_F(PackageOwnedRemoval, TheScanCallsNothingRemovableThatRemovalRefuses) {
    std::map<std::string, bool> removable;
    // A minimum of 0 lets the 10-byte files of the fixture into the list.
    for (const Item& item : scan(root.string(), 0, Date::now(), 3'000'000)) {
        removable.emplace(item.path, item.removable);
    }
    const std::pair<const char*, bool> expected[] = {
        {"/var/lib/dpkg", false},       {"/var/lib/apt", false},     {"/var/cache/apt", false},
        {"/var/lib/postgresql", false}, {"/var/lib/leftover", true}, {"/var/log/dpkg.log", true},
    };
    for (const auto& [path, allowed] : expected) {
        // Has to come first, because at() throws for a path the scan did not list.
        ASSERT_TRUE(removable.contains(path)) << path;
        EXPECT_EQ(removable.at(path), allowed) << path;
    }
    // Wraps the refusal's own fragment in a full sentence with the name; a missing item falls back
    // to the general wording below.
    EXPECT_EQ(refusedReason(Refusal::managedBySystem("dpkg")),
              "Managed by the system: dpkg belongs to the package manager or the service manager "
              "and is left alone.");
    EXPECT_EQ(refusedReason(Refusal::missing()), notRemovableReason(Refusal::missing()));
}

TEST(SystemDataScan, ListsItemsOfAtLeastTheMinimumInAreaAndNameOrder) {
    const TemporaryFolder root;
    writeBytes(root / "var/log/b.log", 2 * MiB);
    writeBytes(root / "var/log/a.log", 2 * MiB);
    // Far below the 1 MiB minimum, so it must not be listed.
    writeBytes(root / "var/log/small.log", 1000);
    writeBytes(root / "var/log/.hidden", 2 * MiB);
    writeBytes(root / "var/cache/tool/blob", 3 * MiB);
    writeBytes(root / "var/db/uuidtext/x/y", 2 * MiB);
    writeBytes(root / "Users/Shared/Kestrin/big", 2 * MiB);
    writeBytes(root / "Users/Shared/Other/big", 2 * MiB);
    writeBytes(root / "var/lib/kestrin/SystemQuarantine/big", 2 * MiB);
    // Followed, this link would appear in the log folder with the 3 MiB of the tool folder;
    // unfollowed, it is too small to be listed.
    std::filesystem::create_symlink(root / "var/cache/tool", root / "var/log/z-link");
    const double now = 1'800'000'000;
    // Three days and ten seconds ago, to show that days are rounded down.
    setModified(root / "var/log/a.log", now - 3 * 86'400 - 10);
    setModified(root / "var/log/b.log", now + 86'400); // in the future

    const std::vector<Item> items = scan(root.string(), MiB, Date(now), 3'000'000);
    std::vector<std::string> paths;
    for (const Item& item : items) {
        paths.push_back(item.path);
    }
    // Areas keep their own order and names are sorted within one, so .hidden comes before a.log.
    // Large files deeper down count towards the folder that is listed, as with uuidtext/x/y.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "/var/db/uuidtext", "/var/log/.hidden", "/var/log/a.log", "/var/log/b.log",
                         "/var/cache/tool", "/var/lib/kestrin", "/Users/Shared/Other"}));
    const Item& a = items[2];
    EXPECT_EQ(a.modifiedDays, 3);
    EXPECT_EQ(a.files, 1);
    EXPECT_GE(a.bytes, 2 * MiB);
    // The test process created the file, so its effective user is the owner.
    EXPECT_EQ(a.ownerUID, ::geteuid());
    EXPECT_FALSE(a.isDirectory);
    EXPECT_EQ(a.area, "system log folder");
    EXPECT_TRUE(a.removable);
    // A time in the future gives 0 days, not -1.
    EXPECT_EQ(items[3].modifiedDays, 0);
    EXPECT_TRUE(items[0].isDirectory);
    EXPECT_TRUE(items[0].removable);
    // Listed, but the product's own folder is never offered for removal.
    EXPECT_EQ(items[5].path, "/var/lib/kestrin");
    EXPECT_FALSE(items[5].removable);

    EXPECT_EQ(JSONValue::from(a).decode<Item>(), a);
    // Missing fields are an error when decoding; they are not filled with defaults.
    EXPECT_THROW(JSONValue::parse(R"({"path":"/x"})").decode<Item>(), JSONDecodingError);
}

TEST(SystemDataScan, ASpentBudgetLeavesLaterFoldersUnread) {
    const TemporaryFolder root;
    writeBytes(root / "var/log/first/a", 2 * MiB);
    writeBytes(root / "var/log/second/b", 2 * MiB);
    // The single entry in the first folder uses up the budget of 1. The second folder is then not
    // opened, so its 2 MiB go unseen and its own blocks stay under the minimum.
    const std::vector<Item> items = scan(root.string(), MiB, Date(0), 1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path, "/var/log/first");
}

TEST(SystemDataRemoval, AnImmutableItemOrFolderIsProtectedBySystem) {
    std::string why;
    // The flags need a file system that supports them, so the test makes its own ext4 volume and
    // is skipped with the reason where that fails.
    const auto volume = TestVolume::make(TestVolume::Kind::ext4, why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    const std::string root = volume->mountPoint();
    writeBytes(root + "/var/log/locked", 10);
    writeBytes(root + "/var/log/held/inside", 10);
    writeBytes(root + "/var/log/free", 10);
    // Reads the current flags and adds one, because the set call replaces the whole word and would
    // otherwise clear the others. A failed ASSERT here leaves the lambda, not the test.
    const auto setFlag = [](const std::string& path, int flag) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int flags = 0;
        ASSERT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
        flags |= flag;
        ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
        ::close(fd);
    };
    // Set after the files are written, as an immutable file refuses writes.
    setFlag(root + "/var/log/locked", FS_IMMUTABLE_FL);
    // Entries of an append-only folder cannot be deleted or renamed, so the unmarked file inside
    // is refused because of its parent.
    setFlag(root + "/var/log/held", FS_APPEND_FL);

    EXPECT_EQ(removalRefusal("/var/log/locked", root), Refusal::protectedBySystem());
    EXPECT_EQ(removalRefusal("/var/log/held/inside", root), Refusal::protectedBySystem());
    // Lies beside the two marked items, which shows that a mark does not spread to its neighbours.
    EXPECT_EQ(removalRefusal("/var/log/free", root), std::nullopt);
}

} // namespace
} // namespace orvane::SystemData
