#pragma once

#include <string>
#include <vector>

namespace orvane {

// Whether the indexed `root` lies in one of the temporary folders or caches `onDemand` (which
// the watcher leaves out and the index area walks again when their screens open). A home kept
// inside a temporary folder is still followed as a home; the rest of that folder is not.
bool isOnDemandRoot(const std::string& root, const std::vector<std::string>& onDemand,
                    const std::string& home);

} // namespace orvane
