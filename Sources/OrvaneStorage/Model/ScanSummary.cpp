/*
 * Counts unreadable directories and samples their paths: the 51st raises only the count.
 */
#include "OrvaneStorage/Model/ScanSummary.hpp"

namespace orvane {

void ScanSummary::noteDenied(const std::string& path) {
    ++deniedDirectories;
    if (deniedPaths.size() < deniedPathsLimit) {
        deniedPaths.push_back(path);
    }
}

} // namespace orvane
