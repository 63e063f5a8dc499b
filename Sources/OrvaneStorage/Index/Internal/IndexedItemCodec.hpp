#pragma once

#include "OrvaneCore/Database/Row.hpp"
#include "OrvaneCore/Database/SQLValue.hpp"
#include "OrvaneCore/Database/SQLValueView.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"

#include <string_view>
#include <vector>

// The one row format of the tables `items` and `staging`: fifteen columns in a fixed order,
// written exactly and read back leniently.
namespace orvane::IndexedItemCodec {

// Every select and insert of rows names the columns in this order.
inline constexpr std::string_view columns =
    "id, parent, path, name, kind, logical, allocated, private, files, dev, inode, nlink, mtime, "
    "flags, scanned";

// The fifteen values in column order: absent parent and private size as NULL, the inode by
// bit pattern as a signed integer, the modification time in whole seconds, `scanned` as a real.
std::vector<SQLValue> encode(const IndexedItem& item);
// The same fifteen values appended to `values` as views into `item`, which must outlive
// their use; for statements of many rows.
void appendViews(const IndexedItem& item, std::vector<SQLValueView>& values);

// Never fails: a missing column or a value of another storage class takes the column's
// default (0, "", absent, 1 for the link count), an unknown kind number becomes `other`,
// and `scanned` accepts an integer or a real.
IndexedItem decode(const Row& row);
// The same for a row selected with `columns`, read by position rather than by name: for
// reading many rows.
IndexedItem decodeSelected(const Row& row);

} // namespace orvane::IndexedItemCodec
