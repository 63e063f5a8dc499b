#pragma once

#include <string>

namespace orvane::SystemData {

// Why a restore or purge of a system quarantine entry did not happen.
class RestoreFailure {
public:
    enum class Case { notAllowed, notInQuarantine, originalLocationTaken, parentMissing, failed };

    static RestoreFailure notAllowed(std::string reason) {
        return RestoreFailure(Case::notAllowed, std::move(reason));
    }
    static RestoreFailure notInQuarantine() { return RestoreFailure(Case::notInQuarantine, {}); }
    static RestoreFailure originalLocationTaken() {
        return RestoreFailure(Case::originalLocationTaken, {});
    }
    static RestoreFailure parentMissing() { return RestoreFailure(Case::parentMissing, {}); }
    static RestoreFailure failed() { return RestoreFailure(Case::failed, {}); }

    Case failureCase() const { return case_; }
    // The reason of notAllowed, empty otherwise.
    const std::string& reason() const { return reason_; }
    // The sentence shown to the user unchanged.
    std::string description() const;

    friend bool operator==(const RestoreFailure&, const RestoreFailure&) = default;

private:
    RestoreFailure(Case failureCase, std::string reason)
        : case_(failureCase), reason_(std::move(reason)) {}

    Case case_;
    std::string reason_;
};

} // namespace orvane::SystemData
