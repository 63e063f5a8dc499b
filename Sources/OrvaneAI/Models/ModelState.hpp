#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// The state the model manager publishes.
struct ModelState {
    enum class Case {
        noModelPublishedForThisBuild,
        notInstalled,
        downloading,
        verifying,
        installed,
        failed,
        incompatible,
    };

    Case stateCase = Case::notInstalled;
    // downloading: bytes in the partial file and the model's size.
    std::int64_t received = 0;
    std::int64_t total = 0;
    // installed: the version; failed: the message; incompatible: the reason.
    std::string text;

    static ModelState noModelPublishedForThisBuild() {
        return {Case::noModelPublishedForThisBuild, 0, 0, {}};
    }
    static ModelState notInstalled() { return {Case::notInstalled, 0, 0, {}}; }
    static ModelState downloading(std::int64_t received, std::int64_t total) {
        return {Case::downloading, received, total, {}};
    }
    static ModelState verifying() { return {Case::verifying, 0, 0, {}}; }
    static ModelState installed(std::string version) {
        return {Case::installed, 0, 0, std::move(version)};
    }
    static ModelState failed(std::string message) {
        return {Case::failed, 0, 0, std::move(message)};
    }
    static ModelState incompatible(std::string reason) {
        return {Case::incompatible, 0, 0, std::move(reason)};
    }

    // The fraction downloaded, at most 1; none unless downloading with a total above 0.
    std::optional<double> progress() const {
        if (stateCase != Case::downloading || total <= 0) {
            return std::nullopt;
        }
        return std::min(1.0, static_cast<double>(received) / static_cast<double>(total));
    }

    bool isBusy() const { return stateCase == Case::downloading || stateCase == Case::verifying; }

    friend bool operator==(const ModelState&, const ModelState&) = default;
};

} // namespace orvane
