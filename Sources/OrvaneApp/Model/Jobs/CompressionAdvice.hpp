#pragma once

#include "OrvaneCore/Records/DataCategory.hpp"
#include "OrvaneStorage/Compression/CompressionDecline.hpp"

#include <map>
#include <string>

// Whether the application offers in-place compression for an item: only for kinds of data
// that can shrink, where the compression job would take the item, for file types worth it,
// and not for a file that was declined before and has not changed since.
namespace orvane::CompressionAdvice {

// Answers from the path text, the category and the fixed lists alone; a path without an
// extension is offered.
bool offers(const std::string& path, DataCategory category, const std::string& home);

// Whether `path` is in `declined` and still has the size and modification time (whole
// seconds) it had when it was declined.
bool stillDeclined(const std::string& path,
                   const std::map<std::string, CompressionDecline>& declined);

} // namespace orvane::CompressionAdvice
