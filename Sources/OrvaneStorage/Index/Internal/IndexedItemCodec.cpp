#include "OrvaneStorage/Index/Internal/IndexedItemCodec.hpp"

#include "OrvaneStorage/Index/Internal/RowDecoding.hpp"

#include <cstdint>
#include <variant>

namespace orvane::IndexedItemCodec {

namespace {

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
    values.emplace_back(item.modified.wholeSeconds());
    values.emplace_back(item.flags.rawValue);
    values.emplace_back(item.scannedAt.secondsSince1970);
}

IndexedItem decode(const Row& row) {
    using namespace RowDecoding;
    IndexedItem item;
    item.id = integerOr(row["id"], 0);
    item.parentID = optionalInteger(row["parent"]);
    item.path = textOr(row["path"], "");
    item.name = textOr(row["name"], "");
    const auto kindNumber = optionalInteger(row["kind"]);
    item.kind =
        kindNumber ? itemKindFromNumber(*kindNumber).value_or(ItemKind::other) : ItemKind::other;
    item.logicalSize = integerOr(row["logical"], 0);
    item.allocatedSize = integerOr(row["allocated"], 0);
    item.privateSize = optionalInteger(row["private"]);
    item.fileCount = integerOr(row["files"], 0);
    item.dev = integerOr(row["dev"], 0);
    item.inode = static_cast<std::uint64_t>(integerOr(row["inode"], 0));
    item.linkCount = integerOr(row["nlink"], 1);
    item.modified = Date(static_cast<double>(integerOr(row["mtime"], 0)));
    item.flags = ItemFlags(integerOr(row["flags"], 0));
    item.scannedAt = Date(numberOr(row["scanned"], 0));
    return item;
}

} // namespace orvane::IndexedItemCodec
