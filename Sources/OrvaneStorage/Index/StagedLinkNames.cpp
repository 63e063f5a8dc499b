#include "OrvaneStorage/Index/StagedLinkNames.hpp"

#include "OrvaneStorage/Index/Internal/RowDecoding.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace orvane {

namespace {

constexpr std::string_view makeTableSQL =
    "CREATE TEMP TABLE IF NOT EXISTS staging_links (path TEXT NOT NULL, dev INTEGER NOT NULL, "
    "inode INTEGER NOT NULL, counted INTEGER NOT NULL, allocated INTEGER NOT NULL, private "
    "INTEGER, logical INTEGER)";
// Its pages stay few in memory.
constexpr std::string_view tableCacheSQL = "PRAGMA temp.cache_size=-256";

constexpr std::string_view insertSQL =
    "INSERT INTO temp.staging_links (path, dev, inode, counted, allocated, private, logical) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";

constexpr std::string_view recordedSQL = "SELECT rowid AS row_id, dev, inode, counted, allocated, "
                                         "private, logical FROM hard_links WHERE path = ?";

// In path order, so that the names join the table's key in order.
constexpr std::string_view recordSQL =
    "INSERT OR REPLACE INTO hard_links (path, dev, inode, counted, allocated, private, logical) "
    "SELECT path, dev, inode, counted, allocated, private, logical FROM temp.staging_links "
    "ORDER BY path";

std::optional<std::int64_t> integerIn(const SQLValue& value) {
    if (const auto* integer = std::get_if<std::int64_t>(&value.storage())) {
        return *integer;
    }
    return std::nullopt;
}

} // namespace

void StagedLinkNames::add(std::span<const HardLinkName> names) {
    if (names.empty()) {
        return;
    }
    if (!anyRecorded_) {
        // Names enter the table only at the commits and one-folder rescans of the holder of
        // the scan gate, who alone adds names here and forgets them at its commit: a table
        // found empty stays empty until then, and a first scan looks nothing up per name.
        anyRecorded_ =
            RowDecoding::integerOr(
                db_.scalar("SELECT COUNT(*) FROM (SELECT 1 FROM hard_links LIMIT 1)"), 0) != 0;
    }
    for (const HardLinkName& name : names) {
        added_ = true;
        std::optional<std::int64_t> recordedRow;
        bool same = false;
        if (*anyRecorded_) {
            db_.forEachRow(recordedSQL, {name.path}, [&](const Row& row) {
                recordedRow = RowDecoding::integerOr(row["row_id"], 0);
                const HardLinkName recorded{
                    name.path,
                    RowDecoding::integerOr(row["dev"], 0),
                    static_cast<std::uint64_t>(RowDecoding::integerOr(row["inode"], 0)),
                    RowDecoding::integerOr(row["counted"], 0) != 0,
                    RowDecoding::integerOr(row["allocated"], 0),
                    integerIn(row["private"]),
                    integerIn(row["logical"])};
                same = recorded == name;
            });
        }
        if (recordedRow) {
            met_.push_back(*recordedRow);
        }
        if (same) {
            continue;
        }
        if (!written_) {
            db_.execute(makeTableSQL);
            db_.execute(tableCacheSQL);
            written_ = true;
        }
        const SQLValueView values[] = {
            SQLValueView(std::string_view(name.path)),
            SQLValueView(name.dev),
            SQLValueView(static_cast<std::int64_t>(name.inode)),
            SQLValueView(std::int64_t{name.counted ? 1 : 0}),
            SQLValueView(name.allocated),
            name.privateSize ? SQLValueView(*name.privateSize) : SQLValueView(nullptr),
            name.logical ? SQLValueView(*name.logical) : SQLValueView(nullptr)};
        db_.executeViews(insertSQL, values);
    }
}

// Contract: afterwards the names recorded in the subtree are exactly the added ones, of which
// only those new or changed were written, and nothing is added any more.
std::vector<HardLinkName> StagedLinkNames::replaceRecorded(std::string_view condition,
                                                           const std::vector<SQLValue>& params) {
    std::sort(met_.begin(), met_.end());
    std::vector<HardLinkName> released;
    std::vector<std::int64_t> gone;
    db_.forEachRow("SELECT rowid AS row_id, dev, inode, counted FROM hard_links WHERE " +
                       std::string(condition),
                   params, [&](const Row& row) {
                       if (RowDecoding::integerOr(row["counted"], 0) != 0) {
                           // Only the file it stands for: handOverHardLinks needs no path.
                           released.push_back(HardLinkName{
                               {},
                               RowDecoding::integerOr(row["dev"], 0),
                               static_cast<std::uint64_t>(RowDecoding::integerOr(row["inode"], 0)),
                               true,
                               0,
                               std::nullopt,
                               std::nullopt});
                       }
                       const std::int64_t id = RowDecoding::integerOr(row["row_id"], 0);
                       if (!std::binary_search(met_.begin(), met_.end(), id)) {
                           gone.push_back(id);
                       }
                   });
    for (const std::int64_t id : gone) {
        db_.execute("DELETE FROM hard_links WHERE rowid = ?", {id});
    }
    if (written_) {
        db_.execute(recordSQL);
        db_.execute("DELETE FROM temp.staging_links");
    }
    forget();
    return released;
}

void StagedLinkNames::clear() {
    forget();
    // A commit undone after it emptied the table would leave its names there again, and so
    // would a batch undone halfway: the table itself says whether it holds any.
    // Emptying an empty table would write a page of it all the same.
    const bool made =
        RowDecoding::integerOr(db_.scalar("SELECT COUNT(*) FROM sqlite_temp_master WHERE type = "
                                          "'table' AND name = 'staging_links'"),
                               0) != 0;
    if (made && RowDecoding::integerOr(
                    db_.scalar("SELECT COUNT(*) FROM (SELECT 1 FROM temp.staging_links LIMIT 1)"),
                    0) != 0) {
        db_.execute("DELETE FROM temp.staging_links");
    }
}

void StagedLinkNames::forget() noexcept {
    met_ = {};
    added_ = false;
    written_ = false;
    anyRecorded_.reset();
}

} // namespace orvane
