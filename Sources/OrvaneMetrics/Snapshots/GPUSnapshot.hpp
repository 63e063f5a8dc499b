#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/Reading.hpp"
#include "OrvaneCore/Time/DateForm.hpp"

#include <optional>
#include <string>
#include <type_traits>

namespace orvane {

// The graphics processor of one pass.
struct GPUSnapshot {
    // The driver's name for the accelerator; absent when none was found.
    std::optional<std::string> name;
    Reading utilizationPercent;
    Reading inUseMemoryBytes;

    // Built once per process; its readings carry the time of that first use.
    static const GPUSnapshot& empty();

    friend bool operator==(const GPUSnapshot&, const GPUSnapshot&) = default;
};

JSONValue toJSON(const GPUSnapshot& snapshot, DateForm dates = DateForm::secondsSince1970);
GPUSnapshot fromJSON(const JSONValue& value, std::type_identity<GPUSnapshot>);

} // namespace orvane
