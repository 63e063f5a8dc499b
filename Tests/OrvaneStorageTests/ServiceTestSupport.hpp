/*
 * Builds a storage service over a really scanned index while the test decides what the service
 * learns about the machine. The test sets fields of a shared Machine, and the probes handed to the
 * service read those fields at each call, so they can change between calls without building a new
 * service. A helper makes the volume figures to put there.
 */
#pragma once

#include "OrvaneStorage/Service/StorageService.hpp"
#include "PlannerTestSupport.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

// A fixture home scanned into a real index, with a storage service whose machine facts (the
// snapshot listing, the volume, the swap files, the clock) are set by the test.
struct ServiceFixture : PlannerFixture {
    struct Machine {
        SnapshotReport snapshots{.available = true, .snapshots = {}, .note = "No snapshots."};
        std::optional<storage::VolumeInfo> volume;
        std::vector<VolumeExaminer::VirtualMemoryFile> vmFiles;
        Date now = Date(1'800'000'000);
        std::atomic<int> listings = 0;
    };
    std::shared_ptr<Machine> machine = std::make_shared<Machine>();

    StorageService::Probes probes() const {
        // The lambdas hold this copy of the pointer instead of the fixture, so the Machine lives
        // as long as the last probe that reads it.
        auto state = machine;
        return StorageService::Probes{
            .localSnapshots =
                [state] {
                    // Counted so that a test can tell how often the listing was asked for.
                    ++state->listings;
                    return state->snapshots;
                },
            .volume = [state](std::string_view) { return state->volume; },
            .virtualMemoryFiles = [state] { return state->vmFiles; },
            .clock = [state] { return state->now; },
        };
    }

    std::unique_ptr<StorageService>
    service(std::optional<std::vector<RulePack>> packs = {},
            std::shared_ptr<TimeSeriesStore> series = nullptr) const {
        return std::make_unique<StorageService>(scan.index, engine(std::move(packs)), activity,
                                                std::move(series), probes());
    }
};

inline storage::VolumeInfo volumeOf(std::int64_t total, std::int64_t available,
                                    std::optional<std::int64_t> important = std::nullopt) {
    storage::VolumeInfo volume;
    volume.mountPoint = "/";
    volume.name = "/";
    volume.filesystem = "ext4";
    volume.totalBytes = total;
    volume.availableBytes = available;
    volume.availableForImportantUsage = important;
    return volume;
}

} // namespace orvane::testing
