#pragma once

#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"
#include "OrvaneStorage/Verdicts/ModelCandidate.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Groups the model candidates of one maker and tells the model how much of the disk that
// maker holds and whether any of its applications is still installed. The maker of an
// identifier is read with VendorLabel::fromIdentifier. Stateless; nothing fails.
namespace orvane::VendorAnnotation {

// Appends, to the signals of every candidate of a maker that has two or more candidates,
// the maker's footprint (items, distinct parent folders, bytes with nested items counted
// once) and whether one of its non-system applications in `graph` (which may be null) is
// installed. Only those signals change; the list keeps its order. `home` abbreviates the
// parent folders.
void annotate(std::vector<ModelCandidate>& candidates, const OwnershipGraph* graph,
              std::string_view home);

// The maker of one candidate: from its name, its owner's identifier, or the first word of
// its name when that is one of `knownVendors`. Attachment groups and snapshots have none,
// and neither has a plain file other than a launch-job file.
std::optional<std::string> vendorOf(const ModelCandidate& candidate,
                                    const std::set<std::string, std::less<>>& knownVendors);

// How a maker is written in the signal: a name among `names` that is the maker's, a
// capitalised word of one of them, or the label itself capitalised ("big-vendor" gives
// "Big Vendor").
std::string displayName(std::string_view vendor, const std::vector<std::string>& names);

} // namespace orvane::VendorAnnotation
