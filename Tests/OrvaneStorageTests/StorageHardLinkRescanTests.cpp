#include "RescanTestSupport.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <span>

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
        // Every folder's totals match at once, before the other folder is rescanned.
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

TEST(StorageHardLinkRescans, AWalkOfAFolderKeepsTheNamesOfSiblingsWhoseNamesBeginLikeIts) {
    // Such siblings sort between the folder and its subtree, where its recorded names are read.
    for (const std::string sibling : {"a-x", "a x", "a.x"}) {
        SCOPED_TRACE(sibling);
        ScanFixture f;
        f.tree.makeFolder("a");
        f.tree.makeFolder(sibling);
        f.tree.writeFile("a/f", 3 * mebibyte);
        fs::create_hard_link(f.at("a/f"), f.at(sibling + "/f"));
        const StorageScanner scanner = walkedScanner(f, mebibyte);

        scanner.scanSync(requestFor({f.at("a")}, mebibyte));
        std::vector<std::string> names;
        for (const Row& row : f.db().query("SELECT path FROM hard_links ORDER BY path")) {
            names.push_back(row["path"].textValue().value_or("?"));
        }
        EXPECT_EQ(names, (std::vector<std::string>{f.at(sibling + "/f"), f.at("a/f")}));
        EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, mebibyte));

        // The sibling's name takes the count over wherever it lay.
        fs::remove(f.at("a/f"));
        scanner.rescanDirectory(f.at("a"), mebibyte);
        EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, mebibyte));
    }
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

// What a rescan must show of every name's links: each row's link count, beside its path.
std::vector<std::string> linkCounts(Database& db) {
    std::vector<std::string> lines;
    for (const Row& row : db.query("SELECT path, nlink FROM items WHERE kind = 0 ORDER BY path")) {
        lines.push_back(row["path"].textValue().value_or("?") +
                        " nlink=" + std::to_string(row["nlink"].intValue().value_or(-1)));
    }
    return lines;
}

std::vector<std::string> linkCountsOfFreshWalk(const ScanFixture& f, std::int64_t minimum) {
    ScanFixture fresh;
    StorageScanner(fresh.index, ScanBackend::bulk).scanSync(requestFor({f.root}, minimum));
    return linkCounts(fresh.db());
}

struct LinkRound {
    const char* name;
    // The tree when it is walked first.
    std::function<void(const ScanFixture&, std::size_t)> build;
    // What changes before the rescan.
    std::function<void(const ScanFixture&)> change;
    // The folder rescanned afterwards.
    const char* rescanned;
};

// Runs each round with a file below and one above the minimum: walks the tree, makes the
// change, lets `settle` bring the index up to date from the round's folder, and compares.
void expectEachRoundEndsAsAFreshWalk(
    std::span<const LinkRound> rounds,
    const std::function<void(const StorageScanner&, const ScanFixture&, const std::string&)>&
        settle) {
    for (const std::size_t bytes : {std::size_t{65536}, std::size_t{3 * mebibyte}}) {
        for (const LinkRound& round : rounds) {
            SCOPED_TRACE(std::string(round.name) + ", " + std::to_string(bytes) + " bytes");
            ScanFixture f;
            round.build(f, bytes);
            const StorageScanner scanner = walkedScanner(f, mebibyte);

            round.change(f);
            settle(scanner, f, f.at(round.rescanned));
            EXPECT_EQ(indexedRows(f.db()), freshWalkRows(f, mebibyte));
            EXPECT_EQ(linkCounts(f.db()), linkCountsOfFreshWalk(f, mebibyte));
        }
    }
}

// Between a walk and a single-folder rescan, names of a file come or go; the rescan leaves
// the index as a fresh walk writes it: the file's blocks counted once in every total, and
// every indexed name showing the links the file has now. Files below the minimum have no row
// at all, so nothing but the walk's own count places them.
TEST(StorageHardLinkRescans, ARescanAfterNamesCameOrWentEqualsAFreshWalk) {
    const auto plain = [](const ScanFixture& f, std::size_t bytes) {
        f.tree.makeFolder("a");
        f.tree.makeFolder("b");
        f.tree.writeFile("a/f", bytes);
        f.tree.writeFile("b/plain", 4096);
    };
    const auto linked = [](const char* second) {
        return [second](const ScanFixture& f, std::size_t bytes) {
            f.tree.makeFolder("a");
            f.tree.makeFolder("b/inner");
            f.tree.writeFile("a/f", bytes);
            fs::create_hard_link(f.at("a/f"), f.at(second));
        };
    };
    const auto link = [](const char* to) {
        return [to](const ScanFixture& f) { fs::create_hard_link(f.at("a/f"), f.at(to)); };
    };
    const LinkRound rounds[] = {
        {"new second name in another folder", plain, link("b/hl"), "b"},
        {"two new names in another folder", plain,
         [&](const ScanFixture& f) { link("b/hl")(f), link("b/hm")(f); }, "b"},
        {"new second name in a new subfolder", plain,
         [&](const ScanFixture& f) { f.tree.makeFolder("b/new"), link("b/new/hl")(f); }, "b"},
        {"new names beside it and in a new subfolder", plain,
         [&](const ScanFixture& f) {
             f.tree.makeFolder("b/new");
             link("b/hl")(f), link("b/new/hl")(f);
         },
         "b"},
        {"new second name beside it", plain, link("a/g"), "a"},
        {"the original name rescanned after a new name elsewhere", plain, link("b/hl"), "a"},
        {"third name in another folder", linked("b/hl"), link("b/hm"), "b"},
        {"other name removed", linked("b/hl"),
         [](const ScanFixture& f) { fs::remove(f.at("b/hl")); }, "b"},
        {"original name removed", linked("b/hl"),
         [](const ScanFixture& f) { fs::remove(f.at("a/f")); }, "a"},
        {"the other name's folder removed", linked("b/inner/hl"),
         [](const ScanFixture& f) { fs::remove_all(f.at("b/inner")); }, "b"},
        {"the rescanned folder itself removed", linked("b/inner/hl"),
         [](const ScanFixture& f) { fs::remove_all(f.at("b/inner")); }, "b/inner"},
    };
    expectEachRoundEndsAsAFreshWalk(
        rounds, [](const StorageScanner& scanner, const ScanFixture&,
                   const std::string& rescanned) { scanner.rescanDirectory(rescanned, mebibyte); });
}

// A file with several names changes size through one of them; the rescan of any one of its
// folders brings every indexed name, and the totals of every folder holding one, to what a
// fresh walk writes.
TEST(StorageHardLinkRescans, ARescanOfAFileThatChangedSizeRefreshesItsOtherNames) {
    const auto build = [](const ScanFixture& f, std::size_t bytes) {
        f.tree.makeFolder("a");
        f.tree.makeFolder("b/inner");
        f.tree.writeFile("a/f", bytes);
        f.tree.writeFile("b/plain", 4096);
        fs::create_hard_link(f.at("a/f"), f.at("b/hl"));
        fs::create_hard_link(f.at("a/f"), f.at("b/inner/hm"));
    };
    const auto grow = [](const ScanFixture& f) {
        std::ofstream(f.at("a/f"), std::ios::binary | std::ios::app) << std::string(70000, 'g');
    };
    const auto shrink = [](const ScanFixture& f) { fs::resize_file(f.at("b/hl"), 10000); };
    const LinkRound rounds[] = {
        {"grown, its own folder rescanned", build, grow, "a"},
        {"grown, another name's folder rescanned", build, grow, "b"},
        {"grown, the deepest name's folder rescanned", build, grow, "b/inner"},
        {"shrunk through another name, the first name's folder rescanned", build, shrink, "a"},
    };
    expectEachRoundEndsAsAFreshWalk(
        rounds, [](const StorageScanner& scanner, const ScanFixture&,
                   const std::string& rescanned) { scanner.rescanDirectory(rescanned, mebibyte); });
}

// A file with two names changes length within its last block: its blocks stay as they were,
// yet its other name's folder, and every folder above, must show the new length, as a fresh
// walk does (1,000 bytes cut to 100 or grown to 3,000 in one 4 KiB block, and the same near
// the end of a larger file).
TEST(StorageHardLinkRescans, ALinkedFileResizedWithinItsLastBlockRefreshesItsOtherNames) {
    const auto build = [](std::size_t start) {
        return [start](const ScanFixture& f, std::size_t bytes) {
            f.tree.makeFolder("a");
            f.tree.makeFolder("b");
            f.tree.writeFile("a/f", bytes - 4096 + start);
            fs::create_hard_link(f.at("a/f"), f.at("b/g"));
        };
    };
    const auto resize = [](std::size_t start, std::size_t end) {
        return [start, end](const ScanFixture& f) {
            fs::resize_file(f.at("a/f"), fs::file_size(f.at("a/f")) - start + end);
        };
    };
    const LinkRound rounds[] = {
        {"cut to 100 bytes", build(1000), resize(1000, 100), "a"},
        {"grown to 3,000 bytes", build(1000), resize(1000, 3000), "a"},
        {"cut, the other name's folder rescanned", build(1000), resize(1000, 100), "b"},
    };
    expectEachRoundEndsAsAFreshWalk(
        rounds, [](const StorageScanner& scanner, const ScanFixture&,
                   const std::string& rescanned) { scanner.rescanDirectory(rescanned, mebibyte); });
}

// The same through recursive marks, which walk or remove a whole subtree.
TEST(StorageHardLinkRescans, AReconcileOfASubtreeAfterNamesCameOrWentEqualsAFreshWalk) {
    const auto build = [](const char* second) {
        return [second](const ScanFixture& f, std::size_t bytes) {
            f.tree.makeFolder("a");
            f.tree.makeFolder("b/inner");
            f.tree.writeFile("a/f", bytes);
            f.tree.writeFile("b/inner/plain", 4096);
            if (second != nullptr) {
                fs::create_hard_link(f.at("a/f"), f.at(second));
            }
        };
    };
    const LinkRound rounds[] = {
        {"new second name in the marked folder", build(nullptr),
         [](const ScanFixture& f) { fs::create_hard_link(f.at("a/f"), f.at("b/inner/hl")); },
         "b/inner"},
        {"the marked folder with the other name removed", build("b/inner/hl"),
         [](const ScanFixture& f) { fs::remove_all(f.at("b/inner")); }, "b/inner"},
    };
    expectEachRoundEndsAsAFreshWalk(
        rounds, [](const StorageScanner& scanner, const ScanFixture& f, const std::string& marked) {
            f.index->markDirty(marked, true, Date(1));
            EXPECT_EQ(scanner.reconcile(mebibyte, noFullRescan).subtreesRescanned, 1);
        });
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
