#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"
#include "OrvaneStorage/Service/StorageService.hpp"
#include "OrvaneStorage/Verdicts/ModelCandidate.hpp"

#include <string>
#include <vector>

namespace orvane {

// The candidates of the storage index as the model pass gathers them, each with its guard:
// one gathering for both lists, so that the rules' list warns as the model's does. Nothing
// at or beneath `unprobed`; none when the index cannot be read.
std::vector<ModelCandidate> indexedCandidates(const StorageService& service,
                                              const OwnershipGraph& graph, const std::string& home,
                                              const std::vector<std::string>& unprobed, Date now);

} // namespace orvane
