/*
 * Builds a small system root with package lists in a temporary folder and checks which package is
 * said to own a path. The fixture writes its lists while it is constructed, so the tests can read
 * from its root straight away. The lists are read in whole, for named packages or for given paths,
 * and the results are then asked by path, by package and by the range between two paths. A root
 * without lists has to give an empty result instead of a failure.
 */
#include "Platform/InstalledPackageFiles.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform {
namespace {

// A system root whose package manager lists three packages, one of them under its
// architecture's name, beside files that are no lists.
class ListedSystem {
public:
    ListedSystem() {
        // The leading slash is cut off because joining a path with an absolute one discards the
        // left side: the lists would then land in the real system's folder and not under the
        // temporary root.
        const std::filesystem::path lists =
            root_.path() / std::string(InstalledPackageFiles::listFolder).substr(1);
        std::filesystem::create_directories(lists);
        // The folder /usr/bin stands in this list and in the next one, so that a path shared by
        // two packages is covered: filesOf has to name it for both.
        write(lists / "vim.list", "/.\n/usr\n/usr/bin\n/usr/bin/vim.basic\n/usr/share/vim\n");
        write(lists / "libc6:amd64.list", "/.\n/usr/lib/x86_64-linux-gnu/libc.so.6\n/usr/bin\n");
        write(lists / "gcr.list", "/usr/bin/gcr-viewer\n/usr/share/applications/gcr.desktop");
        write(lists / "vim.md5sums", "0123 usr/bin/not-a-listed-path\n");
        write(lists / "gcr.conffiles", "/etc/not-listed\n");
    }

    std::string root() const { return root_.string(); }

private:
    static void write(const std::filesystem::path& path, const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed when the statement ends,
        // before a test reads it.
        std::ofstream(path, std::ios::binary) << text;
    }

    testing::TemporaryFolder root_;
};

TEST(InstalledPackageFiles, AnswersFromEveryListOrOnlyTheNamedOnes) {
    const ListedSystem system;
    const auto every = InstalledPackageFiles::read(system.root());
    // The package is asked for as libc6 although its list is named libc6:amd64, so the part from
    // the colon on must not count in the comparison.
    const auto some = InstalledPackageFiles::readPackages(system.root(), {"vim", "libc6"});
    const auto none = InstalledPackageFiles::readPackages(system.root(), {"emacs"});
    // Only the paths asked about, from every list.
    const auto asked = InstalledPackageFiles::readPaths(
        system.root(), {"/usr/bin/vim.basic", "/usr/bin/gcr-viewer", "/usr/bin/vim", "/."});

    struct Case {
        const char* path;
        std::optional<std::string> fromEvery;
        std::optional<std::string> fromSome;
        // Empty for a path that was not asked about, even if a list names it, as with libc.so.6.
        std::optional<std::string> fromAsked;
    };
    const Case cases[] = {
        {"/usr/bin/vim.basic", "vim", "vim", "vim"},
        {"/usr/lib/x86_64-linux-gnu/libc.so.6", "libc6", "libc6", std::nullopt},
        // The last line of a list needs no line end.
        {"/usr/share/applications/gcr.desktop", "gcr", std::nullopt, std::nullopt},
        {"/usr/bin/gcr-viewer", "gcr", std::nullopt, "gcr"},
        // The root stands for every package; files that are no lists add nothing.
        {"/.", std::nullopt, std::nullopt, std::nullopt},
        {"/etc/not-listed", std::nullopt, std::nullopt, std::nullopt},
        {"/usr/bin/vim", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(every.ownerOf(c.path), c.fromEvery) << c.path;
        EXPECT_EQ(some.ownerOf(c.path), c.fromSome) << c.path;
        EXPECT_EQ(none.ownerOf(c.path), std::nullopt) << c.path;
        EXPECT_EQ(asked.ownerOf(c.path), c.fromAsked) << c.path;
    }
    EXPECT_EQ(asked.filesOf("vim"), std::vector<std::string>{"/usr/bin/vim.basic"});
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(
        some.filesOf("vim"),
        (std::vector<std::string>{"/usr", "/usr/bin", "/usr/bin/vim.basic", "/usr/share/vim"}));
    // The list names libc.so.6 before /usr/bin; the answer comes sorted, and without the root
    // entry.
    EXPECT_EQ(some.filesOf("libc6"),
              (std::vector<std::string>{"/usr/bin", "/usr/lib/x86_64-linux-gnu/libc.so.6"}));
    EXPECT_EQ(some.filesOf("gcr"), std::vector<std::string>{});
    EXPECT_EQ(
        every.filesOf("gcr"),
        (std::vector<std::string>{"/usr/bin/gcr-viewer", "/usr/share/applications/gcr.desktop"}));
}

TEST(InstalledPackageFiles, FindsTheFirstOwnedPathBetweenTwoPaths) {
    const ListedSystem system;
    const auto files = InstalledPackageFiles::read(system.root());
    struct Case {
        const char* after;
        const char* before;
        std::optional<std::string> owner;
    };
    // The character 0 follows the slash in ASCII, so the range from "/usr/bin/" to "/usr/bin0"
    // spans what lies below /usr/bin and leaves out /usr/bin itself. There gcr-viewer sorts before
    // vim.basic, hence gcr. The lower end is excluded: starting at gcr-viewer gives vim, and
    // starting at vim.basic gives nothing.
    const Case cases[] = {
        {"/usr/bin/", "/usr/bin0", "gcr"},
        {"/usr/bin/gcr-viewer", "/usr/bin0", "vim"},
        {"/usr/bin/vim.basic", "/usr/bin0", std::nullopt},
        {"/usr/share/", "/usr/share0", "gcr"},
        {"/opt/", "/opt0", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files.firstOwnerBetween(c.after, c.before), c.owner) << c.after;
    }
}

TEST(InstalledPackageFiles, ASystemWithoutListsOwnsNothing) {
    const testing::TemporaryFolder root;
    EXPECT_TRUE(InstalledPackageFiles::read(root.string()).empty());
    EXPECT_TRUE(InstalledPackageFiles::readPackages(root.string(), {"vim"}).empty());
}

} // namespace
} // namespace orvane::platform
