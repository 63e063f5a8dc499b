/*
 * Turns an IndexedItem into the values of one table row and back. Writing goes through
 * appendViews, which encode also uses, and both decoders share decodeWith, differing only in how
 * they find a column. The order of the values in appendViews, the positions in decodeWith and the
 * names in the columns constant must therefore change together.
 */
#include "OrvaneStorage/Index/Internal/IndexedItemCodec.hpp"

#include "OrvaneStorage/Index/Internal/RowDecoding.hpp"

#include <cstdint>
#include <variant>

namespace orvane::IndexedItemCodec {

namespace {

// Keeps "no value" apart from zero, which integerOr with a default of 0 could not do.
std::optional<std::int64_t> optionalInteger(const SQLValue& value) {
    const auto* integer = std::get_if<std::int64_t>(&value.storage());
    return integer != nullptr ? std::optional<std::int64_t>(*integer) : std::nullopt;
}

} // namespace

std::vector<SQLValue> encode(const IndexedItem& item) {
    std::vector<SQLValueView> views;
    views.reserve(15);
    appendViews(item, views);
    std::vector<SQLValue> values;
    values.reserve(views.size());
    for (const SQLValueView& view : views) {
        // Each view becomes a value of its own, so the result does not depend on the item staying
        // alive.
        values.push_back(view.value());
    }
    return values;
}

void appendViews(const IndexedItem& item, std::vector<SQLValueView>& values) {
    values.emplace_back(item.id);
    values.emplace_back(item.parentID);
    values.emplace_back(item.path);
    values.emplace_back(item.name);
    values.emplace_back(toNumber(item.kind));
    values.emplace_back(item.logicalSize);
    values.emplace_back(item.allocatedSize);
    values.emplace_back(item.privateSize);
    values.emplace_back(item.fileCount);
    values.emplace_back(item.dev);
    // By bit pattern: SQLValue would saturate an unsigned value above the signed range.
    values.emplace_back(static_cast<std::int64_t>(item.inode));
    values.emplace_back(item.linkCount);
    // The fraction of a second is lost here, so a decoded item can differ from the encoded one in
    // its modification time; scannedAt keeps its fraction.
    values.emplace_back(item.modified.wholeSeconds());
    values.emplace_back(item.flags.rawValue);
    values.emplace_back(item.scannedAt.secondsSince1970);
}

namespace {

// The fields from `column(position, name)`, the value of one of the fifteen columns.
template <typename Column> IndexedItem decodeWith(const Column& column) {
    using namespace RowDecoding;
    IndexedItem item;
    item.id = integerOr(column(0, "id"), 0);
    item.parentID = optionalInteger(column(1, "parent"));
    item.path = textOr(column(2, "path"), "");
    item.name = textOr(column(3, "name"), "");
    const auto kindNumber = optionalInteger(column(4, "kind"));
    // Two fallbacks meet here: a kind that is not an integer, and an integer that
    // itemKindFromNumber does not know.
    item.kind =
        kindNumber ? itemKindFromNumber(*kindNumber).value_or(ItemKind::other) : ItemKind::other;
    item.logicalSize = integerOr(column(5, "logical"), 0);
    item.allocatedSize = integerOr(column(6, "allocated"), 0);
    item.privateSize = optionalInteger(column(7, "private"));
    item.fileCount = integerOr(column(8, "files"), 0);
    item.dev = integerOr(column(9, "dev"), 0);
    // Undoes the cast made in appendViews: inode 18446744073709551615 is stored as -1 and comes
    // back unchanged.
    item.inode = static_cast<std::uint64_t>(integerOr(column(10, "inode"), 0));
    item.linkCount = integerOr(column(11, "nlink"), 1);
    item.modified = Date(static_cast<double>(integerOr(column(12, "mtime"), 0)));
    item.flags = ItemFlags(integerOr(column(13, "flags"), 0));
    item.scannedAt = Date(numberOr(column(14, "scanned"), 0));
    return item;
}

// Must equal the number of values appendViews adds, or decodeSelected falls back to names for rows
// selected with the full column list.
constexpr std::size_t columnCount = 15;

} // namespace

IndexedItem decode(const Row& row) {
    return decodeWith(
        [&row](std::size_t, std::string_view name) -> const SQLValue& { return row[name]; });
}

IndexedItem decodeSelected(const Row& row) {
    // Positions mean nothing in a row of another width, so that one is read by name. Only the
    // width is checked: fifteen columns in another order would land in the wrong fields.
    if (row.values().size() != columnCount) {
        return decode(row);
    }
    return decodeWith([&row](std::size_t position, std::string_view) -> const SQLValue& {
        return row.values()[position];
    });
}

} // namespace orvane::IndexedItemCodec
