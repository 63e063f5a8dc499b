#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>

namespace orvane {

// Which processes play or record sound: here those that hold a kernel sound device open
// (/dev/snd/pcm*), that is ALSA clients and the PipeWire or PulseAudio server, and the
// clients with an open stream on that server. Readings are cached for five seconds.
class AudioActivity {
public:
    // The processes with an open sound-server stream.
    using StreamClients = std::function<std::set<std::int32_t>()>;

    explicit AudioActivity(Clock clock = systemClock(), std::filesystem::path procRoot = "/proc",
                           StreamClients streamClients = defaultStreamClients());

    // The cached set when it is younger than five seconds, otherwise a fresh reading.
    std::set<std::int32_t> activePIDs();
    std::set<std::int32_t> refreshNow();

    // The pids under `procRoot` with an open descriptor to a sound device.
    static std::set<std::int32_t> scan(const std::filesystem::path& procRoot);

    // The PipeWire and PulseAudio streams of this user's session.
    static StreamClients defaultStreamClients();

    // The one process-wide instance that ProtectionContext::current() uses.
    static AudioActivity& shared();

private:
    Clock clock_;
    std::filesystem::path procRoot_;
    StreamClients streamClients_;
    std::mutex mutex_;
    std::set<std::int32_t> cached_;
    std::optional<Date> readAt_;
};

} // namespace orvane
