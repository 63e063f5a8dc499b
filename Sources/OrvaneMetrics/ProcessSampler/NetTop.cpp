#include "OrvaneMetrics/ProcessSampler/NetTop.hpp"

#include "OrvaneMetrics/System/Tool.hpp"
#include "Platform/WholeNumber.hpp"

#include <limits>
#include <string>
#include <vector>

namespace orvane {
namespace {

constexpr const char* netTopPath = "/usr/bin/nettop";

std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

} // namespace

bool NetTop::isAvailable() {
    return Tool::isExecutable(netTopPath);
}

std::optional<NetworkBytesByPID> NetTop::snapshot() {
    auto result =
        Tool::run(netTopPath, {"-P", "-L", "1", "-x", "-n", "-J", "bytes_in,bytes_out"}, 8);
    if (!result || result->status != 0) {
        return std::nullopt;
    }
    return parse(result->output);
}

NetworkBytesByPID NetTop::parse(std::string_view output) {
    NetworkBytesByPID counters;
    std::size_t lineStart = 0;
    while (lineStart < output.size()) {
        const auto lineEnd = std::min(output.find('\n', lineStart), output.size());
        const auto line = output.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (line.empty()) {
            continue;
        }
        std::vector<std::string_view> fields;
        std::size_t fieldStart = 0;
        for (;;) {
            const auto comma = line.find(',', fieldStart);
            if (comma == std::string_view::npos) {
                fields.push_back(line.substr(fieldStart));
                break;
            }
            fields.push_back(line.substr(fieldStart, comma - fieldStart));
            fieldStart = comma + 1;
        }
        const std::size_t count = fields.size();
        if (count < 3) {
            continue;
        }
        // The counts are the last two fields, or the two after the name when a trailing
        // comma added an empty fourth.
        const std::size_t rxIndex = count >= 4 ? count - 3 : 1;
        auto rx = platform::wholeNumber<std::uint64_t>(fields[rxIndex]);
        auto tx = platform::wholeNumber<std::uint64_t>(fields[rxIndex + 1]);
        if (!rx || !tx) {
            continue;
        }
        const auto name = fields[0];
        const auto dot = name.rfind('.');
        if (dot == std::string_view::npos) {
            continue;
        }
        auto pid = platform::wholeNumber<std::int32_t>(name.substr(dot + 1));
        if (!pid) {
            continue;
        }
        auto& entry = counters[*pid];
        entry.rx = saturatingSum(entry.rx, *rx);
        entry.tx = saturatingSum(entry.tx, *tx);
    }
    return counters;
}

} // namespace orvane
