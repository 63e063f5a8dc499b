/*
 * Finds the processes that use sound by joining two sources: a walk over the process folders' open
 * descriptors and the clients the sound server reports. A call to activePIDs answers from the
 * cache while it is fresh and otherwise falls through to refreshNow, which reads both sources and
 * stores the result. The mutex guards the cached set and its time stamp, not the reading itself.
 */
#include "OrvaneMetrics/Policies/AudioActivity.hpp"

#include "OrvaneMetrics/Policies/AudioStreamClients.hpp"

#include <cstdlib>
#include <unistd.h>

namespace orvane {
namespace {

constexpr double cacheSeconds = 5;

// Looks only at the link's target text and never opens the device. "/dev/snd/pcmC0D0p" matches,
// "/dev/snd/controlC0" does not; a link that has vanished meanwhile counts as no match.
bool isSoundDevice(const std::filesystem::path& link) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(link, error).string();
    return !error && target.starts_with("/dev/snd/pcm");
}

} // namespace

AudioActivity::AudioActivity(Clock clock, std::filesystem::path procRoot,
                             StreamClients streamClients)
    : clock_(std::move(clock)), procRoot_(std::move(procRoot)),
      streamClients_(std::move(streamClients)) {}

AudioActivity::StreamClients AudioActivity::defaultStreamClients() {
    return [] { return AudioStreamClients::list(); };
}

AudioActivity& AudioActivity::shared() {
    static AudioActivity instance;
    return instance;
}

std::set<std::int32_t> AudioActivity::activePIDs() {
    {
        std::lock_guard lock(mutex_);
        if (readAt_ && clock_().secondsSince(*readAt_) < cacheSeconds) {
            return cached_;
        }
    }
    // The lock must be released by now, because refreshNow takes the same non-recursive mutex.
    // Callers that find the cache stale together may each do a reading, and the last to finish
    // sets the cache.
    return refreshNow();
}

std::set<std::int32_t> AudioActivity::refreshNow() {
    // Read outside the lock: a scan of /proc and the servers' answers take a while.
    auto pids = scan(procRoot_);
    // Calling an empty std::function would throw, so a missing source is skipped and the
    // descriptor scan stands alone.
    if (streamClients_) {
        pids.merge(streamClients_());
    }
    std::lock_guard lock(mutex_);
    cached_ = pids;
    // Stamped after the reading, so the time the scan took does not count towards the cache's age.
    readAt_ = clock_();
    return pids;
}

std::set<std::int32_t> AudioActivity::scan(const std::filesystem::path& procRoot) {
    std::set<std::int32_t> pids;
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator(procRoot, error)) {
        const auto name = process.path().filename().string();
        char* end = nullptr;
        const long pid = std::strtol(name.c_str(), &end, 10);
        // Keeps only names that are entirely a positive number: "412" passes, while "self" stops
        // the conversion at its first letter and is skipped.
        if (name.empty() || *end != '\0' || pid <= 0) {
            continue;
        }
        std::error_code fdError;
        // A descriptor folder that cannot be opened, as with another user's process or one that
        // has just ended, sets the error and yields no entries, so that process is passed over.
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
            if (isSoundDevice(fd.path())) {
                pids.insert(static_cast<std::int32_t>(pid));
                break;
            }
        }
    }
    return pids;
}

} // namespace orvane
