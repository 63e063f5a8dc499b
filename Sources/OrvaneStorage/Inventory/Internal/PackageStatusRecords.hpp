#pragma once

#include <functional>
#include <string_view>

namespace orvane::PackageStatusRecords {

// One record of a dpkg status text, or of an APT package list in the same form.
struct Record {
    std::string_view package;
    std::string_view status;
    std::string_view version;
};

// The value of the field `key` on `line` ("Version: 1.2-3" gives "1.2-3"), its blanks
// trimmed; empty when the line holds another field.
std::string_view field(std::string_view line, std::string_view key);

// Calls `record` with the "Package" and "Status" values of each record of a dpkg status
// text (records end at an empty line; a record without a name is skipped, one without a
// status gets an empty one).
void forEach(std::string_view text,
             const std::function<void(std::string_view package, std::string_view status)>& record);
// The same with each record's "Version" too (empty when it has none).
void forEachRecord(std::string_view text, const std::function<void(const Record&)>& record);

} // namespace orvane::PackageStatusRecords
