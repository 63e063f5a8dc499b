#include "OrvaneStorage/Duplicates/DuplicateFinder.hpp"
#include "ScanTestSupport.hpp"
#include "Support/HomeVariable.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/time.h>

namespace orvane {
namespace {

using testing::ScanFixture;

constexpr std::int64_t kib = 1024;
constexpr const char* emptyDigest =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

std::string pattern(std::int64_t bytes, char seed) {
    std::string content(static_cast<std::size_t>(bytes), '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(seed + static_cast<char>(i % 251));
    }
    return content;
}

class DuplicateFinderTest : public ::testing::Test {
protected:
    void write(const std::string& relative, const std::string& content) {
        const std::string path = fixture.at(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
        // Each file a minute older than the one written after it, so equal ranks sort by age.
        const auto when = static_cast<time_t>(1'600'000'000 + 60 * written++);
        const timeval times[2] = {{when, 0}, {when, 0}};
        ::utimes(path.c_str(), times);
    }
    void scan() { fixture.scanner().scanSync(testing::requestFor({fixture.root})); }
    std::vector<DuplicateGroup> find(std::int64_t minSize = 1,
                                     const DuplicateFinder::PathTest& excluding = {}) {
        return DuplicateFinder::find(*fixture.index, fixture.root, minSize, excluding);
    }
    std::vector<std::string> paths(const DuplicateGroup& group) const {
        std::vector<std::string> result;
        for (const auto& file : group.files) {
            result.push_back(file.path.substr(fixture.root.size() + 1));
        }
        return result;
    }

    ScanFixture fixture;
    int written = 0;
};

TEST_F(DuplicateFinderTest, FindsIdenticalFilesAndOrdersTheCopyToKeepFirst) {
    const std::string report = pattern(300 * kib, 'a');
    write("Downloads/report (1).pdf", report);
    write("Documents/report.pdf", report);
    const std::string photo = pattern(700 * kib, 'p');
    write("Pictures/a.jpg", photo);
    write("Pictures/b.jpg", photo);
    write("Pictures/Backups/a.jpg", photo);
    // Same size, different content.
    write("Other/one.bin", pattern(300 * kib, 'x'));
    write("Other/two.bin", pattern(300 * kib, 'y'));
    // Same first and last 256 KiB, different middle.
    std::string middle = pattern(2048 * kib, 'm');
    write("Large/first.iso", middle);
    middle[1024 * kib] ^= 1;
    write("Large/second.iso", middle);
    scan();

    const auto groups = find();
    ASSERT_EQ(groups.size(), 2U);
    // 2 × 700 KiB wasted before 1 × 300 KiB.
    EXPECT_EQ(paths(groups[0]), (std::vector<std::string>{"Pictures/a.jpg", "Pictures/b.jpg",
                                                          "Pictures/Backups/a.jpg"}));
    EXPECT_EQ(groups[0].size, 700 * kib);
    EXPECT_EQ(groups[0].wastedBytes(), 2 * 700 * kib);
    EXPECT_EQ(paths(groups[1]),
              (std::vector<std::string>{"Documents/report.pdf", "Downloads/report (1).pdf"}));
    EXPECT_EQ(groups[1].digest, DuplicateFinder::hash(fixture.at("Documents/report.pdf")));
    EXPECT_EQ(groups[1].digest.size(), 64U);
}

TEST_F(DuplicateFinderTest, LeavesOutHardLinksByDesignFoldersAndExcludedPaths) {
    const std::string content = pattern(64 * kib, 'h');
    write("x/h1.bin", content);
    std::filesystem::create_hard_link(fixture.at("x/h1.bin"), fixture.at("x/h2.bin"));
    const std::string module = pattern(80 * kib, 'n');
    write("web/node_modules/a/index.js", module);
    write("web/node_modules/b/index.js", module);
    write("web/.venv/lib/data", module);
    const std::string kept = pattern(90 * kib, 'k');
    write("keep/a.txt", kept);
    write("keep/b.txt", kept);
    write("skip/c.txt", kept);
    scan();

    const auto groups =
        find(1, [](const std::string& path) { return path.find("/skip/") != std::string::npos; });
    ASSERT_EQ(groups.size(), 1U);
    EXPECT_EQ(paths(groups[0]), (std::vector<std::string>{"keep/a.txt", "keep/b.txt"}));
}

// The same folders as they are on this system: the trash, the flatpak and snap stores, and
// Debian's Python packages each keep copies of their own. The first three are the home's,
// where the system names them; the fixture stands as the home. A folder named as a macOS
// application bundle is only a folder here.
TEST_F(DuplicateFinderTest, LeavesOutThisSystemsByDesignFolders) {
    const testing::HomeVariable home(fixture.root.c_str());
    const testing::EnvironmentVariable data("XDG_DATA_HOME", nullptr);
    const std::string copy = pattern(70 * kib, 'd');
    for (const char* place : {".local/share/Trash/files/", ".local/share/flatpak/app/org.x/",
                              "snap/thing/12/", "lib/python3/dist-packages/m/"}) {
        write(std::string(place) + "a.bin", copy);
        write(std::string(place) + "b.bin", copy);
    }
    write("Documents/a.bin", copy);
    write("Documents/Old/a.bin", copy);
    write("Apps/Thing.app/Contents/a.bin", copy);
    scan();

    const auto groups = find(1, {});
    ASSERT_EQ(groups.size(), 1U);
    auto found = paths(groups[0]);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Apps/Thing.app/Contents/a.bin",
                                               "Documents/Old/a.bin", "Documents/a.bin"}));
}

TEST_F(DuplicateFinderTest, FilesThatCannotBeReadDropOutWithoutHanging) {
    const std::string content = pattern(40 * kib, 'r');
    for (const char* name : {"a.dat", "b.dat", "c.dat", "d.dat"}) {
        write(name, content);
    }
    scan();
    // Replaced after the scan: a link now stands at one path, a FIFO at another.
    std::filesystem::remove(fixture.at("c.dat"));
    std::filesystem::create_symlink(fixture.at("a.dat"), fixture.at("c.dat"));
    std::filesystem::remove(fixture.at("d.dat"));
    ASSERT_EQ(::mkfifo(fixture.at("d.dat").c_str(), 0600), 0);

    const auto groups = find();
    ASSERT_EQ(groups.size(), 1U);
    EXPECT_EQ(paths(groups[0]), (std::vector<std::string>{"a.dat", "b.dat"}));
    EXPECT_EQ(DuplicateFinder::hash(fixture.at("c.dat")), std::nullopt);
    EXPECT_EQ(DuplicateFinder::hash(fixture.at("d.dat"), DuplicateFinder::sampleBytes),
              std::nullopt);
}

TEST_F(DuplicateFinderTest, ManyCopiesAndLookAlikesOfOneSize) {
    // More copies than the search keeps files open for between their first look and their
    // whole digest, so the later ones are opened again; and files of the same size whose first
    // and last blocks agree but whose middles differ, small and large.
    const std::string copy = pattern(12 * kib, 'm');
    for (int i = 0; i < 300; ++i) {
        write("many/" + std::to_string(i) + ".txt", copy);
    }
    for (const std::int64_t size : {12 * kib, 3 * 1024 * kib}) {
        std::string middle = pattern(size, 'z');
        write("alike/" + std::to_string(size) + "-a", middle);
        middle[static_cast<std::size_t>(size / 2)] ^= 1;
        write("alike/" + std::to_string(size) + "-b", middle);
    }
    scan();

    const auto groups = find();
    ASSERT_EQ(groups.size(), 1U);
    EXPECT_EQ(groups[0].files.size(), 300U);
    EXPECT_EQ(groups[0].digest, DuplicateFinder::hash(fixture.at("many/0.txt")));
    EXPECT_EQ(groups[0].wastedBytes(), 299 * 12 * kib);
}

TEST_F(DuplicateFinderTest, RecordingsSharingHeadAndTailPartIntoTheirGroups) {
    // Recordings of one size that all share their first and last 64 KiB, so that they are
    // compared as one set until it parts, a set large enough to be read on several workers;
    // its parts then go on apart, on whichever worker is free. Near copies differ just after
    // the shared head or 5,000 bytes before the end; one copy shrinks and one vanishes after
    // the scan.
    constexpr std::int64_t size = 320 * kib;
    constexpr std::size_t shared = 64 * kib;
    const std::string head = pattern(shared, 'h');
    const std::string tail = pattern(shared, 't');
    const auto take = [&](char seed) {
        return head + pattern(size - 2 * static_cast<std::int64_t>(shared), seed) + tail;
    };
    // Each take's copies, and the near copies that must stay out of every group.
    struct Take {
        char seed;
        int copies;
        std::vector<std::size_t> changedAt;
    };
    const Take takes[] = {
        {'a', 2, {shared}},
        {'b', 0, {}},
        {'c', 1, {static_cast<std::size_t>(size) - 5000}},
        {'d', 0, {shared, shared + 1}},
        {'e', 1, {}},
        {'f', 3, {}},
        {'g', 0, {}},
        {'h', 1, {}},
    };
    std::map<std::string, std::vector<std::string>> expected;
    for (const Take& recording : takes) {
        const std::string content = take(recording.seed);
        const std::string name = std::string("takes/") + recording.seed + ".wav";
        write(name, content);
        std::vector<std::string> group{name};
        for (int copy = 0; copy < recording.copies; ++copy) {
            group.push_back("copies/" + std::string(1, recording.seed) + std::to_string(copy) +
                            ".wav");
            write(group.back(), content);
        }
        for (const std::size_t at : recording.changedAt) {
            std::string near = content;
            near[at] ^= 1;
            write("near/" + std::string(1, recording.seed) + std::to_string(at) + ".wav", near);
        }
        if (group.size() >= 2 && recording.seed != 'f') {
            std::sort(group.begin(), group.end());
            expected[name] = group;
        }
    }
    for (char seed = 16; seed < 76; ++seed) {
        write("takes/alone" + std::to_string(seed) + ".wav", take(seed));
    }
    // Of four copies of 'f', one shrinks by a byte and one vanishes: two remain alike.
    write("copies/f-short.wav", take('f'));
    scan();
    std::filesystem::resize_file(fixture.at("copies/f-short.wav"), size - 1);
    std::filesystem::remove(fixture.at("copies/f2.wav"));
    expected["takes/f.wav"] = {"copies/f0.wav", "copies/f1.wav", "takes/f.wav"};

    std::map<std::string, std::vector<std::string>> found;
    for (const auto& group : find()) {
        auto names = paths(group);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(group.digest, DuplicateFinder::hash(fixture.at(names.front())));
        EXPECT_EQ(group.size, size);
        found[names.back()] = names;
    }
    EXPECT_EQ(found, expected);
}

TEST_F(DuplicateFinderTest, EmptyFilesFormAGroupOnlyFromSizeZero) {
    write("e/one", "");
    write("e/two", "");
    scan();
    EXPECT_TRUE(find(1).empty());
    const auto groups = find(0);
    ASSERT_EQ(groups.size(), 1U);
    EXPECT_EQ(groups[0].digest, emptyDigest);
    EXPECT_EQ(groups[0].wastedBytes(), 0);
    // A folder given with a trailing slash selects nothing.
    EXPECT_TRUE(DuplicateFinder::find(*fixture.index, fixture.root + "/", 0).empty());
}

TEST_F(DuplicateFinderTest, CancellationAndProgress) {
    const std::string content = pattern(40 * kib, 'c');
    for (const char* name : {"p/1", "p/2", "p/3"}) {
        write(name, content);
    }
    write("q/1", pattern(30 * kib, 'd'));
    write("q/2", pattern(30 * kib, 'd'));
    scan();

    int polls = 0;
    EXPECT_TRUE(DuplicateFinder::find(*fixture.index, fixture.root, 1, {}, [&] {
                    ++polls;
                    return true;
                }).empty());
    EXPECT_EQ(polls, 1);

    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    const auto groups = DuplicateFinder::find(
        *fixture.index, fixture.root, 1, {}, {},
        [&](std::int64_t done, std::int64_t total) { reports.emplace_back(done, total); });
    EXPECT_EQ(groups.size(), 2U);
    EXPECT_EQ(reports, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                           {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));

    // Cancelled before the third whole file of the first (largest) size group: the two rows
    // hashed so far still make a group, and nothing after it is looked at.
    int answers = 0;
    const auto partial = DuplicateFinder::find(*fixture.index, fixture.root, 1, {}, [&] {
        return ++answers > 3; // the size group, then p/1 and p/2
    });
    ASSERT_EQ(partial.size(), 1U);
    EXPECT_EQ(partial[0].files.size(), 2U);
    EXPECT_EQ(partial[0].size, 40 * kib);
}

TEST_F(DuplicateFinderTest, AtTheCandidateLimitTheLargestSharedSizesAreSearched) {
    const std::string content = pattern(40 * kib, 'l');
    write("keep/1", content);
    write("keep/2", content);
    scan();
    // As many rows of one small size as the limit holds, for files gone since the scan.
    fixture.index->db()->execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) "
        "INSERT INTO items (parent, path, name, kind, logical, allocated, files, dev, inode, "
        "nlink, mtime, flags, scanned) SELECT NULL, ?1 || '/gone/' || i, i, 0, 10, 4096, 1, 0, "
        "i, 1, 0, 0, 0 FROM n",
        {fixture.root, DuplicateFinder::candidateLimit});

    std::int64_t examined = 0;
    const auto groups =
        DuplicateFinder::find(*fixture.index, fixture.root, 1, {}, {},
                              [&](std::int64_t, std::int64_t total) { examined = total; });
    EXPECT_EQ(examined, DuplicateFinder::candidateLimit);
    ASSERT_EQ(groups.size(), 1U);
    EXPECT_EQ(paths(groups[0]), (std::vector<std::string>{"keep/1", "keep/2"}));
}

TEST(DuplicateFinderHashTest, SamplesTheFirstAndLastBytesOfLargeFiles) {
    const testing::TemporaryFolder folder;
    std::string content = pattern(600 * kib, 's');
    std::ofstream(folder / "one", std::ios::binary) << content;
    content[300 * kib] ^= 1;
    std::ofstream(folder / "two", std::ios::binary) << content;
    EXPECT_EQ(DuplicateFinder::hash(folder / "one", DuplicateFinder::sampleBytes),
              DuplicateFinder::hash(folder / "two", DuplicateFinder::sampleBytes));
    EXPECT_NE(DuplicateFinder::hash(folder / "one"), DuplicateFinder::hash(folder / "two"));
    // The last bytes count too.
    content.back() ^= 1;
    std::ofstream(folder / "three", std::ios::binary) << content;
    EXPECT_NE(DuplicateFinder::hash(folder / "two", DuplicateFinder::sampleBytes),
              DuplicateFinder::hash(folder / "three", DuplicateFinder::sampleBytes));
    std::ofstream(folder / "empty", std::ios::binary) << "";
    EXPECT_EQ(DuplicateFinder::hash(folder / "empty"), emptyDigest);
    EXPECT_EQ(DuplicateFinder::hash(folder / "missing"), std::nullopt);
}

IndexedItem item(std::string path, double modified = 0) {
    IndexedItem row;
    row.path = std::move(path);
    row.modified = Date(modified);
    return row;
}

TEST(DuplicateFinderKeepRankTest, RanksCopiesByPlaceAndName) {
    struct Case {
        const char* path;
        int rank;
    };
    const Case cases[] = {
        {"/home/u/Documents/report.pdf", 0},
        {"/home/u/Downloads/report (1).pdf", 5},
        {"/home/u/Desktop/notes.txt", 2},
        {"/home/u/Music/Track 01.mp3", 3},
        {"/home/u/Documents/plan copy.key", 3},
        {"/home/u/Documents/terv másolat.pdf", 3},
        {"/home/u/Documents/TERV MÁSOLAT.PDF", 3},
        {"/home/u/Backups/a.jpg", 1},
        {"/home/u/tmp/a.jpg", 1},
        {"/home/u/Temp/Backup/a.jpg", 1},
        {"/home/u/Downloads/tmp/x (2).zip", 6},
        {"/home/u/Documents/copy", 0},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(std::get<0>(DuplicateFinder::keepRank(item(testCase.path))), testCase.rank)
            << testCase.path;
    }
    // Equal ranks: the earlier modification, then the shorter path.
    EXPECT_LT(DuplicateFinder::keepRank(item("/home/u/b/longer-name.txt", 10)),
              DuplicateFinder::keepRank(item("/home/u/a.txt", 20)));
    EXPECT_LT(DuplicateFinder::keepRank(item("/home/u/a.txt", 10)),
              DuplicateFinder::keepRank(item("/home/u/b/a.txt", 10)));
    EXPECT_EQ(std::get<2>(DuplicateFinder::keepRank(item("/é/ő"))), 4U);
}

TEST(DuplicateGroupTest, WastedBytesCountOnlyUnsharedBytesWhereMeasured) {
    DuplicateGroup group{1000, std::string(64, 'a'), {item("/a"), item("/b"), item("/c")}};
    EXPECT_EQ(group.wastedBytes(), 2000);
    group.files[1].privateSize = 0; // a reflinked copy frees nothing
    group.files[2].privateSize = 4096;
    EXPECT_EQ(group.wastedBytes(), 1000);
}

// A copy that has another name outside the searched folder stays on disk through it when the
// copy is removed, so it frees nothing; the group still lists it.
TEST_F(DuplicateFinderTest, ACopyWithALinkOutsideTheFolderWastesNothing) {
    const std::string content = pattern(50 * kib, 'l');
    write("in/a.bin", content);
    write("in/b.bin", content);
    write("in/c.bin", content);
    std::filesystem::create_directories(fixture.at("out"));
    std::filesystem::create_hard_link(fixture.at("in/b.bin"), fixture.at("out/b.bin"));
    scan();

    const auto groups = DuplicateFinder::find(*fixture.index, fixture.at("in"), 1);
    ASSERT_EQ(groups.size(), 1U);
    EXPECT_EQ(paths(groups[0]), (std::vector<std::string>{"in/a.bin", "in/b.bin", "in/c.bin"}));
    EXPECT_EQ(groups[0].wastedBytes(), 50 * kib);
}

// Many files of a few sizes and contents, some with several names, some by design or left out
// by the caller, more than are handed to the workers at once: the groups are exactly the sets
// of distinct files of one content, each file once.
TEST_F(DuplicateFinderTest, AManyShapedTreeGivesTheGroupsItsContentsMake) {
    std::mt19937 random(23);
    const std::vector<std::int64_t> sizes{3 * kib, 5 * kib, 9 * kib, 12 * kib};
    std::uniform_int_distribution<std::size_t> pickSize(0, sizes.size() - 1);
    std::uniform_int_distribution<int> pickContent(0, 5);
    std::uniform_int_distribution<int> pickPlace(0, 9);
    // Content of each file by its identity, from the files the search may report.
    std::map<ino_t, std::pair<std::int64_t, int>> reportable;
    for (int file = 0; file < 240; ++file) {
        const std::int64_t size = sizes[pickSize(random)];
        const int content = pickContent(random);
        const int place = pickPlace(random);
        const std::string folder = place == 0   ? "web/node_modules/m" + std::to_string(file % 3)
                                   : place == 1 ? "skip"
                                                : "d" + std::to_string(file % 7);
        const std::string name = folder + "/f" + std::to_string(file) + ".bin";
        write(name, pattern(size, static_cast<char>('a' + content)));
        struct stat status {};
        ASSERT_EQ(::stat(fixture.at(name).c_str(), &status), 0);
        if (place >= 2) {
            reportable[status.st_ino] = {size, content};
        }
        if (file % 11 == 0) {
            // Another name of the same file, in another folder.
            std::filesystem::create_directories(fixture.at("links"));
            std::filesystem::create_hard_link(fixture.at(name),
                                              fixture.at("links/l" + std::to_string(file)));
            if (place < 2) {
                reportable[status.st_ino] = {size, content};
            }
        }
    }
    scan();

    std::map<std::pair<std::int64_t, int>, std::set<ino_t>> byContent;
    for (const auto& [inode, shape] : reportable) {
        byContent[shape].insert(inode);
    }
    std::set<std::set<ino_t>> expected;
    for (const auto& [shape, inodes] : byContent) {
        if (inodes.size() >= 2) {
            expected.insert(inodes);
        }
    }
    std::set<std::set<ino_t>> found;
    for (const DuplicateGroup& group : find(
             1, [](const std::string& path) { return path.find("/skip/") != std::string::npos; })) {
        std::set<ino_t> inodes;
        for (const IndexedItem& file : group.files) {
            EXPECT_TRUE(inodes.insert(static_cast<ino_t>(file.inode)).second)
                << "one name of each file: " << file.path;
        }
        found.insert(inodes);
    }
    EXPECT_EQ(found, expected);
    EXPECT_GT(expected.size(), 10U);
}

} // namespace
} // namespace orvane
