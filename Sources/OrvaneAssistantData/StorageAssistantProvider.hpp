#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <stop_token>
#include <string>

namespace orvane {

// What answers the assistant's storage questions for the assistant data source. Each
// operation returns one JSON value and reports every problem inside it, never by throwing;
// the data source passes the arguments on unchecked, so an implementation judges them
// itself. May be called from any thread; an implementation serialises its own state.
class StorageAssistantProvider {
public:
    virtual ~StorageAssistantProvider() = default;

    virtual JSONValue storageOverview(std::stop_token stop) noexcept = 0;
    virtual JSONValue directoryDetails(const std::string& path, std::int64_t limit,
                                       std::stop_token stop) noexcept = 0;
    virtual JSONValue cleanupCandidates(std::int64_t limit, std::stop_token stop) noexcept = 0;
    virtual JSONValue appDependencies(const std::string& bundleID,
                                      std::stop_token stop) noexcept = 0;
    virtual JSONValue storageHistory(double days, std::stop_token stop) noexcept = 0;

protected:
    StorageAssistantProvider() = default;
    StorageAssistantProvider(const StorageAssistantProvider&) = default;
    StorageAssistantProvider& operator=(const StorageAssistantProvider&) = default;
};

} // namespace orvane
