/*
 * Extracts byte figures, folders and device lists from text that developer tools printed. The two
 * size readers isolate a figure, choose a multiplier from the unit it ends with, and leave the
 * final conversion to ToolOutput::byteCount. The two simulator readers share one JSON walk, with
 * simulatorDeviceIDs built on simulatorDevices. An empty optional means the output gave no usable
 * answer, which callers must keep apart from 0 or an empty list.
 */
#include "OrvaneStorage/NativeCleanup/NativeCommandOutput.hpp"

#include "OrvaneStorage/Tools/ToolOutput.hpp"

#include <algorithm>
#include <cmath>
#include <regex>
#include <utility>

namespace orvane::NativeCommandOutput {
namespace {

// Only the digits and points of `text`, read as a decimal number; 0 when that does not read.
double digitsAndPoints(std::string_view text) {
    // Dropping other characters removes thousands separators and units at once: "1,234.5MB"
    // becomes "1234.5". The text must hold a single figure, since the digits of two would run
    // together.
    std::string kept;
    std::copy_if(text.begin(), text.end(), std::back_inserter(kept),
                 [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    return ToolOutput::decimalNumber(kept).value_or(0);
}

// The multiplier of the first unit in `units` that `text` ends with; 1 for none.
double multiplierOfEnding(std::string_view text,
                          std::initializer_list<std::pair<std::string_view, double>> units) {
    // The comparison is case-sensitive, so a spelling variant needs its own entry. A plain "B"
    // matches none of the units passed in this file and counts as single bytes.
    for (const auto& [unit, multiplier] : units) {
        if (text.ends_with(unit)) {
            return multiplier;
        }
    }
    return 1;
}

} // namespace

std::optional<std::int64_t> homebrewDryRunBytes(std::string_view output) {
    // Static, so the pattern is compiled once and not at each call.
    static const std::regex phrase(R"(free approximately ([0-9.,]+)\s*([KMGT]?B))");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(output.begin(), output.end(), match, phrase)) {
        return 0; // nothing to clean
    }
    // The view points into the caller's output, not into a copy. The pattern cannot match empty
    // text, so there is always a first character to take the address of.
    const std::string_view matched(&*match[0].first, static_cast<std::size_t>(match.length(0)));
    // Powers of two: "free approximately 1.5GB" gives 1.5 times 1073741824, which is 1610612736
    // bytes.
    const double multiplier = multiplierOfEnding(matched, {{"TB", std::ldexp(1.0, 40)},
                                                           {"GB", std::ldexp(1.0, 30)},
                                                           {"MB", std::ldexp(1.0, 20)},
                                                           {"KB", 1024.0}});
    return ToolOutput::byteCount(digitsAndPoints(matched), multiplier);
}

std::optional<std::string> cacheFolder(std::string_view output) {
    std::optional<std::string> folder;
    for (const std::string_view line : ToolOutput::trimmedLines(output)) {
        if (line.starts_with('/')) {
            // Overwritten by each later match, which is how the last path wins over lines printed
            // before it.
            folder = std::string(line);
        }
    }
    return folder;
}

std::optional<std::int64_t> buildCacheBytes(std::string_view output) {
    while (!output.empty()) {
        const std::size_t end = std::min(output.find('\n'), output.size());
        const std::string_view line = output.substr(0, end);
        output.remove_prefix(std::min(end + 1, output.size()));
        if (!line.starts_with("Build Cache")) {
            continue;
        }
        const std::size_t tab = line.rfind('\t');
        std::string_view field = tab == std::string_view::npos ? line : line.substr(tab + 1);
        // The clamp covers a field that is empty or all spaces, where the search finds nothing.
        field.remove_prefix(std::min(field.find_first_not_of(' '), field.size()));
        // Cuts off a percentage after the size. Were "1.2GB (50%)" kept whole, its digits would
        // read as 1.250 and its ending would match no unit; cut to "1.2GB" it gives 1200000000.
        const std::string_view piece = field.substr(0, field.find(' '));
        const double multiplier = multiplierOfEnding(
            piece, {{"TB", 1e12}, {"GB", 1e9}, {"MB", 1e6}, {"kB", 1e3}, {"KB", 1e3}});
        // The first matching line decides the result, even when its figure does not fit.
        return ToolOutput::byteCount(digitsAndPoints(piece), multiplier);
    }
    return std::nullopt;
}

std::optional<std::vector<JSONValue>> simulatorDevices(std::string_view output) {
    JSONValue document;
    try {
        document = JSONValue::parse(output);
    } catch (const JSONError&) {
        return std::nullopt;
    }
    const JSONValue* devices = document.is<JSONValue::Object>() ? document["devices"] : nullptr;
    const JSONValue::Object* runtimes = devices ? devices->objectValue() : nullptr;
    if (runtimes == nullptr) {
        return std::nullopt;
    }
    std::vector<JSONValue> found;
    for (const auto& [runtime, list] : *runtimes) {
        const JSONValue::Array* elements = list.arrayValue();
        if (elements == nullptr) {
            // One malformed runtime rejects the whole listing, so a caller never gets a partial
            // list. A runtime with an empty array is fine and adds nothing.
            return std::nullopt;
        }
        for (const JSONValue& device : *elements) {
            if (!device.is<JSONValue::Object>()) {
                return std::nullopt;
            }
            // Copied, because the parsed document is local and ends with this call.
            found.push_back(device);
        }
    }
    return found;
}

std::optional<std::vector<std::string>> simulatorDeviceIDs(std::string_view output) {
    const std::optional<std::vector<JSONValue>> devices = simulatorDevices(output);
    if (!devices) {
        return std::nullopt;
    }
    std::vector<std::string> identifiers;
    for (const JSONValue& device : *devices) {
        // The result can be shorter than the device list, so its positions do not line up with
        // those of simulatorDevices.
        if (const JSONValue* udid = device["udid"]; udid && udid->stringValue()) {
            identifiers.push_back(*udid->stringValue());
        }
    }
    return identifiers;
}

} // namespace orvane::NativeCommandOutput
