/*
 * Holds the sources behind the assistant's answers, the helpers that give the answers their common
 * form, and the storage answers. The owner pushes facts in through update(), and the answers read
 * them back as copies through the locked accessors. Storage questions go to the provider; only the
 * overview is completed here, with disk figures from the latest snapshot. guarded() turns an
 * exception thrown while building an answer into an ordinary `missing` object.
 */
#include "OrvaneAssistantData/AppDataSource.hpp"

#include "OrvaneAssistantData/NoStorageProvider.hpp"

#include <cmath>
#include <exception>
#include <utility>

namespace orvane {

// Delegates to the other constructor with a lambda that shares ownership of the engine, keeping it
// alive as long as this object. Without an engine each snapshot is the empty one.
AppDataSource::AppDataSource(std::shared_ptr<MetricsEngine> engine,
                             std::shared_ptr<TimeSeriesStore> timeSeries,
                             std::shared_ptr<AlertStore> alerts,
                             std::unique_ptr<StorageAssistantProvider> storage, Clock clock)
    : AppDataSource(
          [engine = std::move(engine)] {
              return engine ? engine->latest() : SystemSnapshot::empty();
          },
          std::move(timeSeries), std::move(alerts), std::move(storage), std::move(clock)) {}

// An absent provider is replaced at once, so storage_ is never null and the storage methods call
// it unchecked. Until the first update() there is no capability report, the charge state is
// unsupported with "not checked yet", and per-process sampling counts as off.
AppDataSource::AppDataSource(LatestSnapshot latest, std::shared_ptr<TimeSeriesStore> timeSeries,
                             std::shared_ptr<AlertStore> alerts,
                             std::unique_ptr<StorageAssistantProvider> storage, Clock clock)
    : latest_(std::move(latest)), timeSeries_(std::move(timeSeries)), alerts_(std::move(alerts)),
      storage_(storage ? std::move(storage) : std::make_unique<NoStorageProvider>()),
      clock_(std::move(clock)), facts_{std::nullopt,
                                       ChargeControlState{
                                           ChargeControlState::Unsupported{"not checked yet"}},
                                       false} {}

void AppDataSource::update(std::optional<CapabilityReport> capabilities, ChargeControlState charge,
                           bool perProcessNetwork) {
    // Built before locking, so readers wait only for the move, and they never see a mix of old and
    // new facts within one read.
    Facts replacement{std::move(capabilities), std::move(charge), perProcessNetwork};
    std::lock_guard guard(lock_);
    facts_ = std::move(replacement);
}

std::optional<CapabilityReport> AppDataSource::capabilityReport() const {
    // The returned copy is made before the guard is released, so no caller holds a reference into
    // facts_.
    std::lock_guard guard(lock_);
    return facts_.capabilities;
}

ChargeControlState AppDataSource::chargeState() const {
    std::lock_guard guard(lock_);
    return facts_.charge;
}

bool AppDataSource::perProcessNetwork() const {
    std::lock_guard guard(lock_);
    return facts_.perProcessNetwork;
}

// --- Answer conventions ------------------------------------------------------------------

JSONValue AppDataSource::missing(const std::string& reason) {
    return JSONValue::object({{"available", false}, {"reason", reason}});
}

JSONValue AppDataSource::reading(const Reading& reading, int digits) {
    // The status comes first: a reading with a reason gives that reason even if it also holds a
    // value.
    if (const auto reason = reading.status.reason()) {
        return missing(*reason);
    }
    if (!reading.value) {
        return missing("not available");
    }
    return rounded(*reading.value, digits);
}

// With one digit, 12.25 becomes 122.5, then 123, then 12.3; -12.25 gives -12.3.
double AppDataSource::rounded(double value, int digits) {
    const double scale = std::pow(10.0, digits);
    // std::round takes halves away from zero.
    return std::round(value * scale) / scale;
}

double AppDataSource::watts(double milliwatts) {
    // Dividing by 10 gives hundredths of a watt: 1234 mW becomes 123.4, then 123, then 1.23 W.
    return std::round(milliwatts / 10) / 100;
}

// The answers are noexcept, so an exception that escaped one would end the program. The second
// handler covers thrown types outside std::exception.
JSONValue AppDataSource::guarded(const std::function<JSONValue()>& build) noexcept {
    try {
        return build();
    } catch (const std::exception& error) {
        return missing(error.what());
    } catch (...) {
        return missing("the answer could not be built");
    }
}

// --- Storage questions -------------------------------------------------------------------

JSONValue AppDataSource::storageOverview(std::stop_token stop) noexcept {
    return guarded([&] {
        JSONValue overview = storage_->storageOverview(stop);
        // An answer that is not an object, or a snapshot without a root disk, leaves the
        // provider's answer unchanged.
        const auto* provided = overview.objectValue();
        if (provided == nullptr) {
            return overview;
        }
        const auto root = latest_().disk.root();
        if (!root) {
            return overview;
        }
        // The figures go into a copy of the provider's object; where it already has one of these
        // keys, the snapshot's figure replaces it.
        JSONValue::Object completed = *provided;
        completed["total_bytes"] = root->totalBytes;
        completed["available_bytes"] = root->availableBytes;
        completed["used_bytes"] = root->usedBytes();
        completed["purgeable_bytes"] = root->purgeableEstimateBytes;
        completed["purgeable_note"] = "purgeable space is a system estimate";
        return JSONValue(std::move(completed));
    });
}

// This and the three methods below pass the question on without guarded(), so the provider must
// report its failures as answers: an exception reaching a noexcept method ends the program.
JSONValue AppDataSource::directoryDetails(const std::string& path, std::int64_t limit,
                                          std::stop_token stop) noexcept {
    return storage_->directoryDetails(path, limit, std::move(stop));
}

JSONValue AppDataSource::cleanupCandidates(std::int64_t limit, std::stop_token stop) noexcept {
    return storage_->cleanupCandidates(limit, std::move(stop));
}

JSONValue AppDataSource::appDependencies(const std::string& bundleID,
                                         std::stop_token stop) noexcept {
    return storage_->appDependencies(bundleID, std::move(stop));
}

JSONValue AppDataSource::storageHistory(double days, std::stop_token stop) noexcept {
    return storage_->storageHistory(days, std::move(stop));
}

} // namespace orvane
