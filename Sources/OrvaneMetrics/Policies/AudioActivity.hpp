#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>

namespace orvane {

// Which processes play or record sound: here those that hold a kernel sound device open
// (/dev/snd/pcm*), that is ALSA clients and the PipeWire or PulseAudio server. Readings are
// cached for five seconds.
class AudioActivity {
public:
    explicit AudioActivity(Clock clock = systemClock(), std::filesystem::path procRoot = "/proc");

    // The cached set when it is younger than five seconds, otherwise a fresh reading.
    std::set<std::int32_t> activePIDs();
    std::set<std::int32_t> refreshNow();

    // The pids under `procRoot` with an open descriptor to a sound device.
    static std::set<std::int32_t> scan(const std::filesystem::path& procRoot);

    // The one process-wide instance that ProtectionContext::current() uses.
    static AudioActivity& shared();

private:
    Clock clock_;
    std::filesystem::path procRoot_;
    std::mutex mutex_;
    std::set<std::int32_t> cached_;
    std::optional<Date> readAt_;
};

} // namespace orvane
