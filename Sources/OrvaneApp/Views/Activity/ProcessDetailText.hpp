#pragma once
// The texts of the process detail sheet: the live sample of the process while it runs, the one
// from the moment the sheet opened once it has gone.

#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The first process of `processes` with the same pid and start time, if it still runs.
std::optional<ProcessSample> liveProcess(const ProcessSample& opened,
                                         const std::vector<ProcessSample>& processes);

// One row of the sheet.
struct ProcessDetailRow {
    std::string key;
    std::string value;
    bool monospaced = false;
    friend bool operator==(const ProcessDetailRow&, const ProcessDetailRow&) = default;
};

// The eleven rows for `current`, in the sheet's order.
std::vector<ProcessDetailRow> processDetailRows(const ProcessSample& current);

namespace ProcessDetailText {
inline constexpr const char* exited = "exited";
inline constexpr const char* close = "Close";
inline constexpr const char* protectedTitle = "Kestrin will not limit this process";
} // namespace ProcessDetailText

} // namespace orvane
