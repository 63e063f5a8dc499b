#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <stop_token>
#include <string>

namespace orvane {

// What answers the assistant's tools, one operation per AssistantToolName, in the order of
// the tool names. Every operation runs on the caller's worker thread, may be called from any
// thread, and returns one JSON value; a problem is reported inside that value, never thrown,
// which `noexcept` makes every implementation keep. An implementation serialises its own
// state. `stop` asks an operation to give up early; what it then returns is its own choice.
class AssistantDataSource {
public:
    virtual ~AssistantDataSource() = default;

    virtual JSONValue systemOverview(std::stop_token stop) noexcept = 0;
    virtual JSONValue processMetrics(std::int64_t limit, const std::string& sortBy,
                                     std::stop_token stop) noexcept = 0;
    virtual JSONValue temperatureHistory(double hours, std::stop_token stop) noexcept = 0;
    virtual JSONValue batteryHealth(std::stop_token stop) noexcept = 0;
    virtual JSONValue storageOverview(std::stop_token stop) noexcept = 0;
    virtual JSONValue directoryDetails(const std::string& path, std::int64_t limit,
                                       std::stop_token stop) noexcept = 0;
    virtual JSONValue cleanupCandidates(std::int64_t limit, std::stop_token stop) noexcept = 0;
    virtual JSONValue appDependencies(const std::string& bundleID,
                                      std::stop_token stop) noexcept = 0;
    virtual JSONValue storageHistory(double days, std::stop_token stop) noexcept = 0;
    virtual JSONValue networkMetrics(std::stop_token stop) noexcept = 0;
    virtual JSONValue capabilities(std::stop_token stop) noexcept = 0;

protected:
    AssistantDataSource() = default;
    AssistantDataSource(const AssistantDataSource&) = default;
    AssistantDataSource& operator=(const AssistantDataSource&) = default;
};

} // namespace orvane
