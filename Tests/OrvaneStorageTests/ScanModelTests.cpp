/*
 * Checks the plain values a scan passes around: kinds and backends convert to and from fixed
 * texts, while progress and summary objects compare by their contents. The summary also caps its
 * list of denied paths without capping their count.
 */
#include "OrvaneStorage/Model/ScanKind.hpp"
#include "OrvaneStorage/Model/ScanProgress.hpp"
#include "OrvaneStorage/Model/ScanSummary.hpp"
#include "OrvaneStorage/Scanner/ScanBackend.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(ScanKind, OnlyTheExactTextNamesAKind) {
    EXPECT_EQ(scanKind("fullVolume"), ScanKind::fullVolume);
    EXPECT_EQ(scanKind("fullvolume"), std::nullopt);
    EXPECT_EQ(scanKind("quick "), std::nullopt);
    EXPECT_EQ(scanKind(""), std::nullopt);
    // A kind listed here whose text does not parse back to it fails, so both conversions must
    // change together.
    for (const ScanKind kind : allScanKinds) {
        EXPECT_EQ(scanKind(rawValue(kind)), kind);
    }
    EXPECT_EQ(rawValue(allScanKinds.front()), "quick");
    EXPECT_EQ(rawValue(allScanKinds.back()), "custom");
}

TEST(ScanBackend, TextsAreTheReportedMethods) {
    EXPECT_EQ(rawValue(ScanBackend::bulk), "getattrlistbulk");
    EXPECT_EQ(rawValue(ScanBackend::stat), "readdir+fstatat");
    EXPECT_EQ(scanBackend("readdir+fstatat"), ScanBackend::stat);
    // The start of a valid text is not enough to match.
    EXPECT_EQ(scanBackend("readdir"), std::nullopt);
}

TEST(ScanProgress, NewValuesAreEqualUntilAFieldChanges) {
    ScanProgress a;
    const ScanProgress b;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.currentPath, "");
    a.elapsed = 0.5;
    EXPECT_NE(a, b);
}

TEST(ScanSummary, KeepsTheFirstFiftyDeniedPathsAndCountsAll) {
    ScanSummary summary;
    for (int i = 0; i < 120; ++i) {
        summary.noteDenied("/denied/" + std::to_string(i));
    }
    EXPECT_EQ(summary.deniedDirectories, 120);
    // Stops the test here on a wrong size, since front() and back() are undefined on an empty
    // list.
    ASSERT_EQ(summary.deniedPaths.size(), 50U);
    EXPECT_EQ(summary.deniedPaths.front(), "/denied/0");
    EXPECT_EQ(summary.deniedPaths.back(), "/denied/49");
}

TEST(ScanSummary, EqualityComparesListsInOrder) {
    ScanSummary a;
    a.roots = {"/a", "/b"};
    ScanSummary b = a;
    EXPECT_EQ(a, b);
    // Same two roots, swapped: order alone makes the summaries differ.
    b.roots = {"/b", "/a"};
    EXPECT_NE(a, b);
}

} // namespace
} // namespace orvane
