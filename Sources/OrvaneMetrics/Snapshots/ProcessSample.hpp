#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/ProcessIdentity.hpp"
#include "OrvaneCore/Records/Provenance.hpp"
#include "OrvaneCore/Time/DateForm.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace orvane {

// One running process of one process pass. Processor figures are in percent of one core,
// so several busy cores give more than 100.
struct ProcessSample {
    ProcessIdentity identity;
    std::int32_t parentPID = 0;
    std::uint32_t uid = 0;
    std::string name;
    std::optional<std::string> executablePath;
    std::optional<std::string> bundlePath;
    std::optional<std::string> bundleID;
    // The name processes are grouped by.
    std::string appName;
    std::optional<double> cpuPercent;
    std::optional<double> cpuTimeSeconds;
    std::optional<std::uint64_t> memoryBytes;
    // memoryBytes is the resident set size of the listing tool, not the kernel's footprint.
    bool memoryIsRSS = false;
    std::optional<double> diskReadBytesPerSec;
    std::optional<double> diskWriteBytesPerSec;
    std::optional<double> powerMilliwatts;
    std::optional<double> wakeupsPerSec;
    std::optional<double> networkRxBytesPerSec;
    std::optional<double> networkTxBytesPerSec;
    // Seconds the rates cover; 0 on the first pass.
    double intervalSeconds = 0;
    Provenance provenance = Provenance::publicAPI;
    bool isOwnedByCurrentUser = false;
    // Runs in one of the system's own service units (systemd's system.slice).
    bool inSystemUnit = false;
    // The unit of the desktop session's own services it runs in (the user's service manager's
    // session.slice: the shell, its settings daemons, the sound server); none for the rest.
    std::optional<std::string> sessionUnit;

    // "pid:startTime", the list key.
    std::string id() const { return identity.key(); }

    friend bool operator==(const ProcessSample&, const ProcessSample&) = default;
};

JSONValue toJSON(const ProcessSample& process, DateForm dates = DateForm::secondsSince1970);
ProcessSample fromJSON(const JSONValue& value, std::type_identity<ProcessSample>);

} // namespace orvane
