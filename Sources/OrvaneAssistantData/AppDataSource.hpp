#pragma once

#include "OrvaneAssistantData/StorageAssistantProvider.hpp"
#include "OrvaneCharge/ChargeControlState.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/AssistantDataSource.hpp"
#include "OrvaneCore/Records/CapabilityReport.hpp"
#include "OrvaneCore/Records/Reading.hpp"
#include "OrvaneCore/Stores/AlertStore.hpp"
#include "OrvaneCore/Stores/TimeSeriesStore.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Engine/MetricsEngine.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orvane {

// Answers the assistant's data questions from the metrics engine's latest snapshot, the
// metric history, the recent alerts and three facts its owner pushes in (the capability
// report, the charge-control state, whether per-process network sampling is on); storage
// questions go to a storage provider.
//
// Every answer is a JSON object whose numbers are doubles rounded with halves away from
// zero; a figure that cannot be given is {"available": false, "reason": ...}, never null.
// No answer throws: a failing store query counts as an empty result. The collaborators are
// fixed at construction; the lock guards only the three facts and is held just long enough
// to copy one, so any number of answers and updates may run at once. Nothing is cached,
// written or run on a thread of its own.
class AppDataSource final : public AssistantDataSource {
public:
    // Gives the latest snapshot; the engine's placeholder before its first pass.
    using LatestSnapshot = std::function<SystemSnapshot()>;

    // Either store may be absent; its queries then find nothing. An absent provider answers
    // as NoStorageProvider does. `clock` is "now" for ages, runtimes and history windows.
    AppDataSource(std::shared_ptr<MetricsEngine> engine,
                  std::shared_ptr<TimeSeriesStore> timeSeries, std::shared_ptr<AlertStore> alerts,
                  std::unique_ptr<StorageAssistantProvider> storage, Clock clock = systemClock());
    // The same over any source of snapshots.
    AppDataSource(LatestSnapshot latest, std::shared_ptr<TimeSeriesStore> timeSeries,
                  std::shared_ptr<AlertStore> alerts,
                  std::unique_ptr<StorageAssistantProvider> storage, Clock clock = systemClock());

    AppDataSource(const AppDataSource&) = delete;
    AppDataSource& operator=(const AppDataSource&) = delete;

    // Replaces all three facts at once.
    void update(std::optional<CapabilityReport> capabilities, ChargeControlState charge,
                bool perProcessNetwork);

    // --- Answer conventions ----------------------------------------------------------

    // {"available": false, "reason": reason}
    static JSONValue missing(const std::string& reason);
    // The reading's value rounded to `digits`; `missing` with the status's reason when the
    // reading is unsupported or unavailable, or with "not available" when it has no value.
    static JSONValue reading(const Reading& reading, int digits);
    // `value` times 10^digits, rounded to the nearest whole number with halves away from
    // zero, divided by 10^digits.
    static double rounded(double value, int digits);
    // Milliwatts as watts with two decimals.
    static double watts(double milliwatts);

    // --- Answers -----------------------------------------------------------------------

    JSONValue systemOverview(std::stop_token stop) noexcept override;
    JSONValue processMetrics(std::int64_t limit, const std::string& sortBy,
                             std::stop_token stop) noexcept override;
    JSONValue temperatureHistory(double hours, std::stop_token stop) noexcept override;
    JSONValue batteryHealth(std::stop_token stop) noexcept override;
    JSONValue storageOverview(std::stop_token stop) noexcept override;
    JSONValue directoryDetails(const std::string& path, std::int64_t limit,
                               std::stop_token stop) noexcept override;
    JSONValue cleanupCandidates(std::int64_t limit, std::stop_token stop) noexcept override;
    JSONValue appDependencies(const std::string& bundleID, std::stop_token stop) noexcept override;
    JSONValue storageHistory(double days, std::stop_token stop) noexcept override;
    JSONValue networkMetrics(std::stop_token stop) noexcept override;
    JSONValue capabilities(std::stop_token stop) noexcept override;

private:
    struct Facts {
        std::optional<CapabilityReport> capabilities;
        ChargeControlState charge;
        bool perProcessNetwork = false;
    };

    // Runs `build`, turning anything it throws into a `missing` answer with its message.
    static JSONValue guarded(const std::function<JSONValue()>& build) noexcept;

    // The copies the answers work on, each taken under the lock.
    std::optional<CapabilityReport> capabilityReport() const;
    ChargeControlState chargeState() const;
    bool perProcessNetwork() const;

    // Parts shared by several answers.
    static JSONValue notYetSampled();
    static JSONValue batteryAbsent();
    static JSONValue topEnergy(const SystemSnapshot& snapshot);
    static JSONValue chargeLimit(const ChargeControlState& state);
    JSONValue recentAlerts() const;

    LatestSnapshot latest_;
    std::shared_ptr<TimeSeriesStore> timeSeries_;
    std::shared_ptr<AlertStore> alerts_;
    std::unique_ptr<StorageAssistantProvider> storage_;
    Clock clock_;

    mutable std::mutex lock_;
    Facts facts_;
};

} // namespace orvane
