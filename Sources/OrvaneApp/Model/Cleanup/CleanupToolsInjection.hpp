#pragma once

#include "OrvaneApp/Model/Cleanup/CleanupTools.hpp"

namespace orvane {

// Writes the tool clean-ups' fields directly, as if the tools had been measured or run: tests
// and the screen renders show tools this computer does not have. Screens never use it; they
// read the room and call its operations.
class CleanupToolsInjection {
public:
    explicit CleanupToolsInjection(CleanupTools& room) : room_(room) {}

    void setRunningNative(std::optional<NativeCommandID> value) { room_.setRunningNative(value); }
    void setToolReclaim(const ToolEstimates& value) { room_.setToolReclaim(value); }
    void setPackageDownloads(std::optional<PackageDownloads::Files> value) {
        room_.setPackageDownloads(value);
    }
    void setPackageDownloadsMeasured(bool value) { room_.setPackageDownloadsMeasured(value); }
    void setCleaningPackageDownloads(bool value) { room_.setCleaningPackageDownloads(value); }

private:
    CleanupTools& room_;
};

inline CleanupToolsInjection inject(CleanupTools& room) {
    return CleanupToolsInjection(room);
}

} // namespace orvane
