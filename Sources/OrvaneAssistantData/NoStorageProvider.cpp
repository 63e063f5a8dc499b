/*
 * Gives fixed answers to the storage questions: the overview says that only volume totals are
 * known, and the other four share one "not available" value.
 */
#include "OrvaneAssistantData/NoStorageProvider.hpp"

namespace orvane {

const JSONValue& NoStorageProvider::none() {
    // A function-local static is initialised once even when several threads arrive together, so
    // the shared value needs no lock. Callers return copies of it.
    static const JSONValue answer = JSONValue::object({
        {"available", false},
        {"reason",
         "no storage scan is available here; open Kestrin and run a scan on the Disk page"},
    });
    return answer;
}

JSONValue NoStorageProvider::storageOverview(std::stop_token) noexcept {
    return JSONValue::object({
        {"scan_coverage", "none"},
        {"note", "no storage scan has been run yet; only volume totals are known."},
    });
}

JSONValue NoStorageProvider::directoryDetails(const std::string&, std::int64_t,
                                              std::stop_token) noexcept {
    return none();
}

JSONValue NoStorageProvider::cleanupCandidates(std::int64_t, std::stop_token) noexcept {
    return none();
}

JSONValue NoStorageProvider::appDependencies(const std::string&, std::stop_token) noexcept {
    return none();
}

JSONValue NoStorageProvider::storageHistory(double, std::stop_token) noexcept {
    return none();
}

} // namespace orvane
