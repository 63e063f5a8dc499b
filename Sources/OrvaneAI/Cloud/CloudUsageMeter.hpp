#pragma once

#include "OrvaneCore/Records/CloudLimitPeriod.hpp"
#include "OrvaneCore/Time/Date.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orvane {

// Tokens used by cloud requests, per calendar day of the user's time zone, kept in a small
// JSON file ("cloud-usage.json": day key "YYYY-MM-DD" to count) so that a limit holds across
// launches. Shared by reference; every operation runs under one lock, file work included.
//
// Invariants: the file never holds more than `maximumDays` days (the oldest go first); counts
// and sums stop at `maximumCount`, the largest whole number a JSON number here holds exactly,
// instead of wrapping or becoming unreadable.
class CloudUsageMeter {
public:
    static constexpr std::size_t maximumDays = 400;
    static constexpr std::int64_t maximumCount = std::int64_t{1} << 53;

    // Loads `file` when given; a missing or unreadable file, or one that is not an object of
    // integers, starts from zero and is left alone. `timeZone` is an ICU zone id; empty means
    // the user's own.
    explicit CloudUsageMeter(std::optional<std::filesystem::path> file,
                             const std::string& timeZone = {});
    ~CloudUsageMeter();
    CloudUsageMeter(const CloudUsageMeter&) = delete;
    CloudUsageMeter& operator=(const CloudUsageMeter&) = delete;

    // Tokens of the day, or of the whole calendar month, that holds `date`.
    std::int64_t used(CloudLimitPeriod period, Date date) const;
    // Adds `tokens` (when above 0) to the day of `date` and saves the file atomically; a
    // failed save is ignored and tried again at the next record.
    void record(std::int64_t tokens, Date date);
    // Forgets every count and removes the file.
    void reset();

    // "YYYY-MM-DD" of `date` in the meter's time zone.
    std::string dayKey(Date date) const;

private:
    void save() const;

    struct Zone;

    mutable std::mutex lock_;
    std::optional<std::filesystem::path> file_;
    std::unique_ptr<const Zone> zone_;
    std::map<std::string, std::int64_t> days_;
};

} // namespace orvane
