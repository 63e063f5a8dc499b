/*
 * Asks the docker and simctl command line tools about the space they hold and turns their printed
 * answers into records. Each query runs its tool through a ToolRunner with a time limit, treats a
 * missing result, a time-out or a non-zero exit status alike as unavailable, and otherwise passes
 * standard output to a parser. The parsers take plain text and run nothing, so they can be called
 * alone. Nothing is kept between calls.
 */
#include "OrvaneStorage/NativeCleanup/ExternalStorageExaminer.hpp"

#include "OrvaneStorage/NativeCleanup/NativeCommandOutput.hpp"
#include "OrvaneStorage/Tools/ToolOutput.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orvane::ExternalStorageExaminer {
namespace {

constexpr double dockerTimeout = 15;
constexpr double simulatorTimeout = 20;
constexpr const char* standardXcrun = "/usr/bin/xcrun";

// A whole JSON number within the 64-bit range.
std::optional<std::int64_t> wholeNumber(const JSONValue& value) {
    // A value that is not a number gives a null pointer here. NaN fails the comparison with its
    // own truncation, and infinity fails the range test, so the cast below only sees values it can
    // hold.
    const double* number = value.as<double>();
    // This is 2 to the 63rd, which a double holds exactly, while the largest 64-bit integer is one
    // less and does not fit a double. Hence the upper bound is excluded and the lower one allowed.
    constexpr double limit = 9223372036854775808.0;
    if (number == nullptr || *number != std::trunc(*number) || *number >= limit ||
        *number < -limit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

// Accepts the count as JSON text or as a JSON number. A missing or unreadable count becomes 0, so
// it never costs the row.
std::int64_t totalCount(const JSONValue* member) {
    if (member == nullptr) {
        return 0;
    }
    if (const std::string* text = member->stringValue()) {
        return ToolOutput::decimalInteger(*text).value_or(0);
    }
    return wholeNumber(*member).value_or(0);
}

std::string textMember(const JSONValue& object, std::string_view key) {
    const JSONValue* member = object[key];
    // A missing key and a value that is not text both end as an empty string.
    const std::string* text = member ? member->stringValue() : nullptr;
    return text ? *text : std::string();
}

SimulatorSummary simulatorsUnavailable(std::string reason) {
    return SimulatorSummary{false, 0, 0, std::move(reason)};
}

} // namespace

JSONValue toJSON(const SimulatorSummary& summary) {
    JSONValue::Object object{
        {"available", JSONValue::from(summary.available)},
        {"deviceCount", JSONValue::from(summary.deviceCount)},
        {"unavailableDevices", JSONValue::from(summary.unavailableDevices)},
    };
    if (summary.reason) {
        object.emplace("reason", JSONValue::from(*summary.reason));
    }
    return object;
}

SimulatorSummary fromJSON(const JSONValue& json, std::type_identity<SimulatorSummary>) {
    SimulatorSummary summary;
    summary.available = json.requiredMember<bool>("available");
    summary.deviceCount = json.requiredMember<std::int64_t>("deviceCount");
    summary.unavailableDevices = json.requiredMember<std::int64_t>("unavailableDevices");
    summary.reason = json.optionalMember<std::string>("reason");
    return summary;
}

DockerUsage dockerUsage() {
    return dockerUsage(ToolRunner::standard());
}

DockerUsage dockerUsage(const ToolRunner& tools) {
    // Looked up first so that a missing tool and a silent daemon give different reasons.
    if (!tools.locate("docker")) {
        return DockerUsage{false, "Docker CLI is not installed", {}};
    }
    const auto output =
        tools.run("docker", {"system", "df", "--format", "{{json .}}"}, dockerTimeout);
    if (!output || output->timedOut || output->status != 0) {
        return DockerUsage{false, "Docker is installed but the daemon did not answer", {}};
    }
    // Available means the command succeeded; rows may still be empty if no line could be read.
    return DockerUsage{true, std::nullopt, parseDockerDF(output->stdout)};
}

std::vector<DockerUsageRow> parseDockerDF(std::string_view output) {
    std::vector<DockerUsageRow> rows;
    while (!output.empty()) {
        // Without a final newline, find gives npos and the clamp takes the rest as the last line.
        // The second clamp keeps remove_prefix within the view, and each pass shortens it, so the
        // loop ends.
        const std::size_t end = std::min(output.find('\n'), output.size());
        const std::string_view line = output.substr(0, end);
        output.remove_prefix(std::min(end + 1, output.size()));
        JSONValue object;
        try {
            object = JSONValue::parse(line);
        } catch (const JSONError&) {
            // Caught per line, so one bad line, an empty one included, does not lose the rows
            // around it.
            continue;
        }
        // The kind is checked before the key lookup, because a line may be valid JSON without
        // being an object.
        const JSONValue* type = object.is<JSONValue::Object>() ? object["Type"] : nullptr;
        if (type == nullptr || type->stringValue() == nullptr) {
            continue;
        }
        DockerUsageRow row;
        row.type = *type->stringValue();
        row.totalCount = totalCount(object["TotalCount"]);
        row.size = textMember(object, "Size");
        row.reclaimable = textMember(object, "Reclaimable");
        // The printed text is kept beside the figure, so a size that does not parse leaves the
        // bytes empty but the row intact.
        row.sizeBytes = parseSize(row.size);
        row.reclaimableBytes = parseSize(row.reclaimable);
        // These are the two categories that the docker entries of the native command table clean;
        // other types are listed without an offer.
        row.cleanupOffered = row.type == "Build Cache" || row.type == "Images";
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::int64_t> parseSize(std::string_view text) {
    std::string_view token = text;
    const std::size_t first = text.find_first_not_of(' ');
    if (first != std::string_view::npos) {
        token = text.substr(first);
        token = token.substr(0, token.find(' '));
    }
    // When the token is digits and points to its end, the clamp leaves the unit empty, which
    // counts as plain bytes.
    const std::size_t numberEnd = std::min(token.find_first_not_of("0123456789."), token.size());
    const std::optional<double> number = ToolOutput::decimalNumber(token.substr(0, numberEnd));
    if (!number) {
        return std::nullopt;
    }
    std::string unit(token.substr(numberEnd));
    // Upper-casing lets "kB" and "KB" share one branch: "512kB" gives 512000. The lambda takes
    // unsigned char because toupper is undefined for negative values other than EOF.
    std::transform(unit.begin(), unit.end(), unit.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    double multiplier = 0;
    if (unit.empty() || unit == "B") {
        multiplier = 1;
    } else if (unit == "KB") {
        multiplier = 1e3;
    } else if (unit == "MB") {
        multiplier = 1e6;
    } else if (unit == "GB") {
        multiplier = 1e9;
    } else if (unit == "TB") {
        multiplier = 1e12;
    } else {
        return std::nullopt;
    }
    return ToolOutput::byteCount(*number, multiplier);
}

SimulatorSummary simulators() {
    return simulators(ToolRunner::standard(), standardXcrun);
}

SimulatorSummary simulators(const ToolRunner& tools, const std::string& xcrun) {
    const auto output = tools.run(xcrun, {"simctl", "list", "-j", "devices"}, simulatorTimeout);
    if (!output || output->timedOut || output->status != 0) {
        return simulatorsUnavailable(
            "simctl is not available (Xcode not installed or not selected)");
    }
    return parseSimctl(output->stdout);
}

SimulatorSummary parseSimctl(std::string_view output) {
    const auto devices = NativeCommandOutput::simulatorDevices(output);
    // An empty device list is a valid answer with a count of 0; only a listing of the wrong shape
    // is unavailable.
    if (!devices) {
        return simulatorsUnavailable("Unexpected simctl output");
    }
    SimulatorSummary summary{true, static_cast<std::int64_t>(devices->size()), 0, std::nullopt};
    for (const JSONValue& device : *devices) {
        const JSONValue* flag = device["isAvailable"];
        const bool* available = flag ? flag->as<bool>() : nullptr;
        // Counts only an explicit false; a missing or non-boolean flag adds nothing. Three devices
        // with true, false and no flag give a deviceCount of 3 and 1 unavailable.
        summary.unavailableDevices += available != nullptr && !*available ? 1 : 0;
    }
    return summary;
}

} // namespace orvane::ExternalStorageExaminer
