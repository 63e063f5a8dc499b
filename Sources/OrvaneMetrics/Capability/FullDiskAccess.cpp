/*
 * Answers yes at once, whatever home folder it is given.
 */
#include "OrvaneMetrics/Capability/FullDiskAccess.hpp"

namespace orvane {

bool FullDiskAccess::isGranted(const std::string&) {
    return true;
}

} // namespace orvane
