/*
 * Turns a scan backend into its text and back; the way back compares each backend's text exactly,
 * so other text gives nullopt.
 */
#include "OrvaneStorage/Scanner/ScanBackend.hpp"

namespace orvane {

std::string toString(ScanBackend backend) {
    return backend == ScanBackend::bulk ? "getattrlistbulk" : "readdir+fstatat";
}

std::optional<ScanBackend> scanBackendFromString(std::string_view text) {
    for (const auto backend : {ScanBackend::bulk, ScanBackend::stat}) {
        if (toString(backend) == text) {
            return backend;
        }
    }
    return std::nullopt;
}

} // namespace orvane
