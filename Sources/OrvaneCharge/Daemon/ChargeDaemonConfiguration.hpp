#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The wish the daemon obeys at each pass, read from "charge.conf" as the daemon reads it:
// raw values (a limit of 0 to 100, discharge exactly 1), the travel end capped at seven
// days ahead.
struct ChargeDaemonConfiguration {
    static constexpr std::size_t maximumSize = 256;
    static constexpr std::int64_t maximumTravelSeconds = 604800;

    int limit = 0;
    int discharge = 0;
    std::int64_t travel_until = 0;

    bool travelMode(std::int64_t now) const { return now < travel_until; }

    // Lines of "key=value"; unusable lines are skipped, later lines override earlier ones.
    static ChargeDaemonConfiguration parse(std::string_view text);

    struct Reading;
    // The configuration in `folder`, travel end capped against `now`. A file that is
    // missing, linked, oversized, not regular, or that the folder's or file's owner or mode
    // makes untrustworthy gives no limit; `refusal` then says why when the file exists.
    static Reading read(const std::filesystem::path& folder, std::int64_t now);

    friend bool operator==(const ChargeDaemonConfiguration&,
                           const ChargeDaemonConfiguration&) = default;
};

struct ChargeDaemonConfiguration::Reading {
    ChargeDaemonConfiguration configuration;
    std::optional<std::string> refusal;
};

} // namespace orvane
