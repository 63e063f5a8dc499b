/*
 * Counts tokens per day in an ordered map, answers day and month totals from it, and writes the
 * whole map back after each recorded use when a file is given. Dates are turned into text keys
 * before the lock is taken, which works because that step reads only the zone fixed at
 * construction. Zero-padded keys sort by date, and both the month sum and the dropping of old days
 * rely on that order.
 */
#include "OrvaneAI/Cloud/CloudUsageMeter.hpp"

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Paths/AtomicFile.hpp"
#include "OrvaneCore/Text/NumericConversion.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace orvane {

namespace {

// A count a day for a few years is a few hundred kilobytes at the most.
constexpr std::size_t usageFileLimit = 16u << 20;

std::int64_t cappedSum(std::int64_t a, std::int64_t b) {
    // The saturating add comes first so that min never sees a wrapped value; at maximumCount,
    // adding 5 leaves maximumCount.
    return std::min(saturatingAdd(a, b), CloudUsageMeter::maximumCount);
}

std::optional<std::map<std::string, std::int64_t>> loadDays(const std::filesystem::path& file) {
    // Read as a file only: a FIFO at its name would hold every cloud request up.
    const std::optional<std::string> contents = platform::SystemFiles::read(
        file.string(), platform::SystemFiles::placedFile(usageFileLimit));
    if (!contents) {
        return std::nullopt;
    }
    try {
        return JSONValue::parse(*contents).decode<std::map<std::string, std::int64_t>>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

struct CloudUsageMeter::Zone {
    std::unique_ptr<icu::TimeZone> timeZone;
};

CloudUsageMeter::CloudUsageMeter(std::optional<std::filesystem::path> file,
                                 const std::string& timeZone)
    : file_(std::move(file)),
      zone_(std::make_unique<const Zone>(Zone{std::unique_ptr<icu::TimeZone>(
          timeZone.empty()
              ? icu::TimeZone::createDefault()
              : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)))})) {
    if (file_) {
        if (auto loaded = loadDays(*file_)) {
            days_ = std::move(*loaded);
        }
    }
}

// Defaulted here, where Zone is a complete type, which unique_ptr needs in order to delete it.
CloudUsageMeter::~CloudUsageMeter() = default;

std::string CloudUsageMeter::dayKey(Date date) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(*zone_->timeZone, status);
    int year = 0;
    int month = 0;
    int day = 0;
    if (U_SUCCESS(status)) {
        // ICU counts time in milliseconds, Date in seconds.
        calendar.setTime(date.secondsSince1970 * 1000.0, status);
        year = calendar.get(UCAL_YEAR, status);
        // ICU months start at 0, so March arrives as 2 and is written as 03.
        month = calendar.get(UCAL_MONTH, status) + 1;
        day = calendar.get(UCAL_DATE, status);
        if (calendar.get(UCAL_ERA, status) == icu::GregorianCalendar::BC) {
            // ICU numbers BC years upwards within their era; 1 BC becomes 0 and 2 BC becomes -1.
            year = 1 - year;
        }
    }
    if (U_FAILURE(status)) {
        // An ICU failure gives the key 0000-00-00, so the tokens are still counted, under a key
        // that sorts before ordinary dates.
        year = month = day = 0;
    }
    return fmt::format("{:04d}-{:02d}-{:02d}", year, month, day);
}

std::int64_t CloudUsageMeter::used(CloudLimitPeriod period, Date date) const {
    const std::string key = dayKey(date);
    const std::lock_guard guard(lock_);
    if (period == CloudLimitPeriod::day) {
        const auto found = days_.find(key);
        return found == days_.end() ? 0 : found->second;
    }
    // For 2024-03-05 the prefix is "2024-03-". lower_bound jumps to the first stored day of that
    // month, and the loop ends at the first key of another month.
    const std::string prefix = key.substr(0, 8);
    std::int64_t sum = 0;
    for (auto entry = days_.lower_bound(prefix);
         entry != days_.end() && entry->first.starts_with(prefix); ++entry) {
        sum = cappedSum(sum, entry->second);
    }
    return sum;
}

void CloudUsageMeter::record(std::int64_t tokens, Date date) {
    if (tokens <= 0) {
        return;
    }
    const std::string key = dayKey(date);
    const std::lock_guard guard(lock_);
    auto& count = days_[key];
    count = cappedSum(count, tokens);
    // A loop, since a loaded file may hold more days than the maximum. The smallest key goes
    // first, which can be the day just added if it is older than the rest, so `count` must not be
    // used after this point.
    while (days_.size() > maximumDays) {
        days_.erase(days_.begin());
    }
    save();
}

void CloudUsageMeter::reset() {
    const std::lock_guard guard(lock_);
    days_.clear();
    if (file_) {
        std::error_code ignored;
        std::filesystem::remove(*file_, ignored);
    }
}

// Takes no lock itself: the caller must already hold lock_, and locking again here would deadlock
// on the non-recursive mutex.
void CloudUsageMeter::save() const {
    if (!file_) {
        return;
    }
    // A failed save is tried again at the next record; the counts in memory stay right.
    (void)AtomicFile::write(*file_, JSONValue::from(days_).serialized(), 0600);
}

} // namespace orvane
