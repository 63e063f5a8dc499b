#pragma once

#include "OrvaneStorage/Model/ScanSummary.hpp"

#include <string>
#include <string_view>
#include <vector>

// The sentences shown under the scan controls once a scan has ended.
namespace orvane::ScanSummaryText {

// "Scanned 1,234 items in 2 s: 5 MB on disk." with the clauses for unreadable folders and a
// full hard-link table; the item count is grouped for the user's locale.
std::string finished(const ScanSummary& summary);
// `finished`, then what the scan's end put back of items interrupted archives had left hidden
// where it went, a sentence each.
std::string finished(const ScanSummary& summary, const std::vector<std::string>& putBack);
std::string cancelled();
std::string failed(std::string_view description);

} // namespace orvane::ScanSummaryText
