#pragma once

#include "OrvaneAssistantData/StorageAssistantProvider.hpp"

namespace orvane {

// The storage provider of a program that has no storage scan behind it: every answer says
// so. Stateless; the arguments are ignored.
class NoStorageProvider final : public StorageAssistantProvider {
public:
    // The answer of every question but the overview, built once on first use.
    static const JSONValue& none();

    JSONValue storageOverview(std::stop_token stop) noexcept override;
    JSONValue directoryDetails(const std::string& path, std::int64_t limit,
                               std::stop_token stop) noexcept override;
    JSONValue cleanupCandidates(std::int64_t limit, std::stop_token stop) noexcept override;
    JSONValue appDependencies(const std::string& bundleID, std::stop_token stop) noexcept override;
    JSONValue storageHistory(double days, std::stop_token stop) noexcept override;
};

} // namespace orvane
