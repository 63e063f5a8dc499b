#pragma once

#include "Platform/FileEvent.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform {

// A stream of folder-level file events over a list of folders and everything below them,
// coalesced by a latency and delivered in batches. One object serves one run: it is
// started at most once, and a restart is a new object.
class FileEventSource {
public:
    // Receives one batch, in event order; the last event carries the newest id coalesced
    // into it. Called from the source's own thread, one batch at a time, never after
    // `stop` has returned.
    using Deliver = std::function<void(std::vector<FileEvent>)>;

    // The `sinceID` that asks for events from now on only.
    static constexpr std::uint64_t sinceNow = std::numeric_limits<std::uint64_t>::max();

    virtual ~FileEventSource() = default;

    // Starts watching `paths` and delivering to `deliver`, replaying what the history
    // holds after `sinceID` where the source keeps one. Throws std::system_error (or
    // std::logic_error when already started) when the stream cannot run; a folder that
    // cannot be watched is not a failure but an event flagged `userDropped`.
    virtual void start(const std::vector<std::string>& paths, std::uint64_t sinceID,
                       double latencySeconds, Deliver deliver) = 0;
    // Stops delivering; once it returns, `deliver` is not called again. Harmless when not
    // running.
    virtual void stop() noexcept = 0;
    // Delivers what is pending at once and returns when `deliver` has returned for it.
    // Harmless when not running. Never call it from inside `deliver`.
    virtual void flush() = 0;
    // The id of the newest delivered event; 0 before the first delivery.
    virtual std::uint64_t latestEventID() const noexcept = 0;
    // Names the event history this run belongs to, in canonical UUID text; ids of one
    // history mean nothing in another. Absent when the source cannot tell.
    virtual std::optional<std::string> historyIdentifier() const = 0;
};

} // namespace orvane::platform
