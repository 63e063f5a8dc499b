#include "RescanTestSupport.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::freshWalkRows;
using testing::indexedRows;
using testing::requestFor;
using testing::ScanFixture;
using testing::walkedScanner;

namespace fs = std::filesystem;

constexpr std::int64_t mebibyte = 1024 * 1024;
constexpr std::int64_t noFullRescan = 1000;

// The folder lines of indexedRows: what totals a folder carries.
std::vector<std::string> folderLines(std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& line) {
        return line.find(" kind=1 ") == std::string::npos &&
               line.find(" kind=3 ") == std::string::npos;
    });
    return lines;
}

// T/a/f of 3 MiB, hard-linked as T/b/f, beside a plain file, walked with a 1 MiB minimum.
void buildLinkedTree(const ScanFixture& f) {
    f.tree.makeFolder("a");
    f.tree.makeFolder("b");
    f.tree.writeFile("a/f", 3 * mebibyte);
    f.tree.writeFile("b/plain", 4096);
    fs::create_hard_link(f.at("a/f"), f.at("b/f"));
}

struct Sequence {
    const char* name;
    std::function<void(const StorageScanner&, const ScanFixture&)> run;
};

TEST(StorageHardLinkRescans, TotalsOfUnchangedFoldersStayThoseOfAFreshWalk) {
    const auto rescan = [](const char* relative) {
        return [relative](const StorageScanner& scanner, const ScanFixture& f) {
            scanner.rescanDirectory(f.at(relative), mebibyte);
        };
    };
    const auto reconcile = [](bool recursive) {
        return [recursive](const StorageScanner& scanner, const ScanFixture& f) {
            f.index->markDirty(f.at("a"), recursive, Date(1));
            f.index->markDirty(f.at("b"), recursive, Date(1));
            scanner.reconcile(mebibyte, noFullRescan);
        };
    };
    const Sequence sequences[] = {
        {"rescan a, then b", [&](auto& s, auto& f) { rescan("a")(s, f), rescan("b")(s, f); }},
        {"rescan b, then a", [&](auto& s, auto& f) { rescan("b")(s, f), rescan("a")(s, f); }},
        {"rescan a twice, then the tree",
         [&](auto& s, auto& f) { rescan("a")(s, f), rescan("a")(s, f), rescan("")(s, f); }},
        {"reconcile recursive marks", reconcile(true)},
        {"reconcile folder marks", reconcile(false)},
        {"reconcile recursive marks twice",
         [&](auto& s, auto& f) { reconcile(true)(s, f), reconcile(true)(s, f); }},
        {"walk a alone, then b alone",
         [](auto& s, auto& f) {
             s.scanSync(requestFor({f.at("a")}, mebibyte));
             s.scanSync(requestFor({f.at("b")}, mebibyte));
         }},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        ScanFixture f;
        buildLinkedTree(f);
        const StorageScanner scanner = walkedScanner(f, mebibyte);
        ASSERT_EQ(f.row("")->allocatedSize, 3 * mebibyte + 4096);

        sequence.run(scanner, f);
        EXPECT_EQ(f.row("")->allocatedSize, 3 * mebibyte + 4096);
        EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, mebibyte));
    }
}

TEST(StorageHardLinkRescans, ANameThatLeavesHandsItsCountToTheOneThatStays) {
    for (const char* removed : {"a", "b"}) {
        SCOPED_TRACE(removed);
        ScanFixture f;
        buildLinkedTree(f);
        const StorageScanner scanner = walkedScanner(f, mebibyte);

        fs::remove(f.at(std::string(removed) + "/f"));
        scanner.rescanDirectory(f.at(removed), mebibyte);
        // The remaining name's own row still shows two links until its folder is rescanned,
        // but every folder's totals already match.
        EXPECT_EQ(folderLines(indexedRows(f.db())), folderLines(freshWalkRows(f, mebibyte)));
        EXPECT_EQ(f.row("")->allocatedSize, 3 * mebibyte + 4096);

        scanner.rescanDirectory(f.at(std::string(removed) == "a" ? "b" : "a"), mebibyte);
        EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, mebibyte));
    }
}

TEST(StorageHardLinkRescans, AFolderThatVanishesHandsItsCountOn) {
    ScanFixture f;
    f.tree.makeFolder("a/inner");
    f.tree.makeFolder("b");
    f.tree.writeFile("a/inner/f", 3 * mebibyte);
    fs::create_hard_link(f.at("a/inner/f"), f.at("b/f"));
    const StorageScanner scanner = walkedScanner(f, mebibyte);

    fs::remove_all(f.at("a/inner"));
    scanner.rescanDirectory(f.at("a"), mebibyte);
    EXPECT_EQ(folderLines(indexedRows(f.db())), folderLines(freshWalkRows(f, mebibyte)));

    ScanFixture g;
    g.tree.makeFolder("a/inner");
    g.tree.makeFolder("b");
    g.tree.writeFile("a/inner/f", 3 * mebibyte);
    fs::create_hard_link(g.at("a/inner/f"), g.at("b/f"));
    const StorageScanner other = walkedScanner(g, mebibyte);
    g.index->markDirty(g.at("a/inner"), true, Date(1));
    fs::remove_all(g.at("a/inner"));
    other.reconcile(mebibyte, noFullRescan);
    EXPECT_EQ(folderLines(indexedRows(g.db())), folderLines(freshWalkRows(g, mebibyte)));
}

TEST(StorageHardLinkRescans, ALinkAddedCountsItsBlocksOnce) {
    // Within one folder the rescan counts the first name listed, as the walk does.
    ScanFixture f;
    f.tree.makeFolder("a");
    f.tree.writeFile("a/f", 3 * mebibyte);
    const StorageScanner scanner = walkedScanner(f, mebibyte);
    fs::create_hard_link(f.at("a/f"), f.at("a/g"));
    scanner.rescanDirectory(f.at("a"), mebibyte);
    EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, mebibyte));

    // Across folders each name's folder is rescanned once: the file counts at one of them.
    ScanFixture g;
    g.tree.makeFolder("a");
    g.tree.makeFolder("b");
    g.tree.writeFile("a/f", 3 * mebibyte);
    const StorageScanner other = walkedScanner(g, mebibyte);
    fs::create_hard_link(g.at("a/f"), g.at("b/g"));
    other.rescanDirectory(g.at("b"), mebibyte);
    other.rescanDirectory(g.at("a"), mebibyte);
    EXPECT_EQ(g.row("")->allocatedSize, 3 * mebibyte);
    EXPECT_EQ(g.row("a")->allocatedSize + g.row("b")->allocatedSize, 3 * mebibyte);
}

// A folder whose name is spelled decomposed, beside an indexed sibling spelled composed:
// both are folders of their own here, and a mark on one never settles the other.
TEST(StorageHardLinkRescans, AMarkOnTheOtherUnicodeSpellingIndexesItsOwnFolder) {
    const std::string composed = "caf\xc3\xa9";
    const std::string decomposed = "cafe\xcc\x81";
    for (const bool recursive : {false, true}) {
        SCOPED_TRACE(recursive ? "recursive" : "folder");
        ScanFixture f;
        f.tree.makeFolder(composed);
        f.tree.writeFile(composed + "/x", 8192);
        const StorageScanner scanner = walkedScanner(f, 0);

        f.tree.makeFolder(decomposed);
        f.tree.writeFile(decomposed + "/y", 3 * mebibyte);
        f.index->markDirty(f.at(decomposed), recursive, Date(1));
        scanner.reconcile(0, noFullRescan);

        ASSERT_TRUE(f.index->itemAtExactPath(f.at(decomposed)));
        EXPECT_TRUE(f.index->itemAtExactPath(f.at(decomposed + "/y")));
        EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, 0));
        EXPECT_TRUE(f.index->dirtyPaths().empty());
    }
}

} // namespace
} // namespace orvane
