#include "OrvaneStorage/Scanner/Internal/RowRecord.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace orvane {
namespace {

constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
constexpr Date usualScan(1'766'160'000.25);

IndexedItem rowNamed(std::string name) {
    IndexedItem row;
    row.id = 20001;
    row.name = std::move(name);
    row.kind = ItemKind::file;
    row.logicalSize = 5000;
    row.allocatedSize = 8192;
    row.privateSize = 8192;
    row.fileCount = 1;
    row.dev = 64769;
    row.inode = 1'234'567;
    row.linkCount = 1;
    row.modified = Date(1'700'000'000);
    row.scannedAt = usualScan;
    return row;
}

bool sameBits(Date a, Date b) {
    return std::bit_cast<std::uint64_t>(a.secondsSince1970) ==
           std::bit_cast<std::uint64_t>(b.secondsSince1970);
}

// Every value a row may carry comes back exactly, whichever short form its record took:
// the extremes of each field, sizes below zero from a damaged index, fractional and
// negative times, and names of any bytes and length.
TEST(RowRecord, GivesBackEveryValueWritten) {
    std::vector<IndexedItem> rows;
    rows.push_back(rowNamed("e1.txt"));
    auto& folder = rows.emplace_back(rowNamed("a folder"));
    folder.kind = ItemKind::directory;
    folder.fileCount = 48'000;
    folder.privateSize.reset();
    auto& shared = rows.emplace_back(rowNamed("clone"));
    shared.privateSize = 4096; // below its allocated size
    auto& extremes = rows.emplace_back(rowNamed(std::string(300, 'x') + "文件😀"));
    extremes.id = most;
    extremes.logicalSize = least;
    extremes.allocatedSize = most;
    extremes.privateSize = least;
    extremes.fileCount = -1;
    extremes.dev = least;
    extremes.inode = std::numeric_limits<std::uint64_t>::max();
    extremes.linkCount = most;
    extremes.flags = ItemFlags(least);
    extremes.kind = ItemKind::other;
    auto& times = rows.emplace_back(rowNamed(std::string("nul\0byte", 8)));
    times.modified = Date(-1.5);
    times.scannedAt = Date(12.0);
    auto& negativeZero = rows.emplace_back(rowNamed(""));
    negativeZero.modified = Date(-0.0);
    negativeZero.scannedAt = Date(std::nextafter(usualScan.secondsSince1970, 0.0));
    auto& farOff = rows.emplace_back(rowNamed("far"));
    farOff.modified = Date(1e300);
    farOff.scannedAt = Date(std::numeric_limits<double>::infinity());
    auto& huge = rows.emplace_back(rowNamed(std::string(70'000, 'n')));
    huge.modified = Date(-9.3e18);
    huge.kind = ItemKind::package;

    // Side by side in one buffer, as a holder keeps them.
    std::string records;
    std::vector<std::size_t> starts;
    for (const IndexedItem& row : rows) {
        starts.push_back(records.size());
        RowRecord::append(row, usualScan, records);
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k);
        const char* record = records.data() + starts[k];
        EXPECT_EQ(RowRecord::name(record), rows[k].name);
        IndexedItem back;
        back.path = "/left/alone";
        back.parentID = 7;
        RowRecord::read(record, usualScan, back);
        IndexedItem expected = rows[k];
        expected.path = "/left/alone";
        expected.parentID = 7;
        EXPECT_EQ(back, expected);
        EXPECT_TRUE(sameBits(back.modified, rows[k].modified));
        EXPECT_TRUE(sameBits(back.scannedAt, rows[k].scannedAt));
    }
}

// The usual row of a wide folder takes its name and a few dozen bytes, where a whole row
// takes well over a hundred.
TEST(RowRecord, AnUsualRowTakesFewBytesBesideItsName) {
    std::string record;
    RowRecord::append(rowNamed("e123456.txt"), usualScan, record);
    EXPECT_LE(record.size(), std::string("e123456.txt").size() + 32);
}

} // namespace
} // namespace orvane
