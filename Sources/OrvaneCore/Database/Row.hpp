#pragma once

#include "OrvaneCore/Database/SQLValue.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// One result row read by column name. The names are shared by every row of one query,
// so a large result costs one value per cell and no copy of the names.
class Row {
public:
    using Columns = std::vector<std::string>;

    Row() : columns_(std::make_shared<const Columns>()) {}
    // `values` holds one value per entry of `columns`, in the same order.
    Row(std::shared_ptr<const Columns> columns, std::vector<SQLValue> values)
        : columns_(std::move(columns)), values_(std::move(values)) {}

    // The value of the named column, or nullptr when the row has none. When two columns
    // share the name, the later one wins.
    const SQLValue* find(std::string_view column) const {
        for (std::size_t index = values_.size(); index > 0; --index) {
            if ((*columns_)[index - 1] == column) {
                return &values_[index - 1];
            }
        }
        return nullptr;
    }
    bool contains(std::string_view column) const { return find(column) != nullptr; }
    // Lenient read: a missing column reads as null, so stores fall back to their defaults.
    const SQLValue& operator[](std::string_view column) const {
        static const SQLValue null;
        const SQLValue* value = find(column);
        return value != nullptr ? *value : null;
    }

    // In result order, same-named columns included.
    const Columns& columns() const { return *columns_; }
    const std::vector<SQLValue>& values() const { return values_; }

private:
    std::shared_ptr<const Columns> columns_;
    std::vector<SQLValue> values_;
};

} // namespace orvane
