#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Readers of the developer tools' own output, for the estimates of the native cleanup
// commands. Every figure is range-checked before it becomes an integer; one that does not
// fit is dropped.
namespace orvane::NativeCommandOutput {

// Homebrew's dry run: the bytes of its first "free approximately N UNIT" phrase (binary
// units), 0 when it has none; nothing only when that figure does not fit.
std::optional<std::int64_t> homebrewDryRunBytes(std::string_view output);

// The last line that begins with "/" once trimmed: the folder a cache query printed.
std::optional<std::string> cacheFolder(std::string_view output);

// Docker's reclaimable build cache from "system df" printed as type, TAB, reclaimable
// (decimal units); nothing without a "Build Cache" line.
std::optional<std::int64_t> buildCacheBytes(std::string_view output);

// The device objects of the simulator tool's JSON listing, over every runtime; nothing
// unless it is an object whose "devices" maps names to arrays of objects.
std::optional<std::vector<JSONValue>> simulatorDevices(std::string_view output);

// The identifiers of the simulator devices in the simulator tool's JSON listing; nothing
// unless it is an object whose "devices" maps names to arrays of objects. Devices without
// a text "udid" are passed over.
std::optional<std::vector<std::string>> simulatorDeviceIDs(std::string_view output);

} // namespace orvane::NativeCommandOutput
