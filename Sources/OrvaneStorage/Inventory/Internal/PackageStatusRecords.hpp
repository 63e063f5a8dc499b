#pragma once

#include <functional>
#include <string_view>

namespace orvane::PackageStatusRecords {

// Calls `record` with the "Package" and "Status" values of each record of a dpkg status
// text (records end at an empty line; a record without a name is skipped, one without a
// status gets an empty one).
void forEach(std::string_view text,
             const std::function<void(std::string_view package, std::string_view status)>& record);

} // namespace orvane::PackageStatusRecords
