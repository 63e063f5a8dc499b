#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

// The maker named by a reverse-DNS identifier ("com.acme.paint" names "acme"), the rule the
// cleanup planner, the application descriptions and the leftover risk share.
namespace orvane::VendorLabel {

// Second-level labels that never name a maker ("apple", "github", "example", …).
const std::set<std::string, std::less<>>& genericVendorLabels();

// The maker label, lower case, of an identifier such as a bundle identifier or a file or
// folder name; nothing when it names none. Two identifiers of one maker give the same label.
std::optional<std::string> fromIdentifier(std::string_view identifier);

} // namespace orvane::VendorLabel
