// Runs here on inotify (platform::InotifyEventSource); there is no FSEvents on this system.
#pragma once

#include "OrvaneCore/Concurrency/SerialQueue.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Watcher/FSInvalidation.hpp"
#include "Platform/FileEventSource.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Keeps the storage index honest between scans: file events under the scan roots become
// dirty marks, and lost events become watch gaps with every root marked for a full rescan.
// Its position in the event history is kept in the index's `meta` table ("fsevents.*"), so
// that a restart either replays what happened meanwhile or records the hole as a gap.
//
// All state lives on the serial queue "orvane.fsevents", where batches are handled one at a
// time in delivery order. No database failure escapes, but none is trusted past either:
// invalidations that could not be written are kept and written again with the next batch,
// and until they are, neither the event position nor a new root signature is saved.
class FileEventWatcher {
public:
    struct StartInfo {
        // The stream replays events since the stored position.
        bool replayingHistory = false;
        // A watch gap was recorded and every root marked for a full rescan.
        bool gapRecorded = false;
        // One sentence for the user.
        std::string note;

        friend bool operator==(const StartInfo&, const StartInfo&) = default;
    };

    // Called on the watcher's queue with each non-empty batch of invalidations. It must not
    // call start, stop, flush or isRunning.
    using ChangeHandler = std::function<void(const std::vector<FSInvalidation>&)>;
    // Makes the event source of one run; a throw or a null result means it cannot be made.
    using SourceFactory = std::function<std::unique_ptr<platform::FileEventSource>()>;

    // Watches through the system's event source (inotify) and the system clock.
    explicit FileEventWatcher(std::shared_ptr<StorageIndex> index);
    FileEventWatcher(std::shared_ptr<StorageIndex> index, SourceFactory makeSource, Clock clock);
    // Saves the position and stops the stream (pending events are not flushed), then runs
    // every batch already queued, so nothing calls into the watcher once it is gone.
    ~FileEventWatcher();

    FileEventWatcher(const FileEventWatcher&) = delete;
    FileEventWatcher& operator=(const FileEventWatcher&) = delete;

    // (Re)starts watching `roots` with the given latency in seconds; the previous stream's
    // position is saved first and its handler dropped. Waits for the queue.
    StartInfo start(const std::vector<std::string>& roots, double latencySeconds,
                    ChangeHandler onChange = {});
    // Delivers pending events, saves the position and releases the stream; the roots and
    // the handler stay. Harmless when nothing runs.
    void stop();
    // Has the source deliver what is pending and returns once every delivered batch has been
    // handled.
    void flush();
    bool isRunning();
    // Whether a stream runs over exactly `roots`: starting it again would only open a gap.
    bool isWatching(const std::vector<std::string>& roots);

    // How many seconds of activity pass at most between two saves of the position.
    static constexpr double persistInterval = 10;

private:
    using Source = std::shared_ptr<platform::FileEventSource>;

    StartInfo startOnQueue(const std::vector<std::string>& roots, double latencySeconds,
                           ChangeHandler onChange);
    // The gap and root marks of a start that found a hole; what fails is kept for retry.
    void recordStartGap(const std::string& reason, Date lastSeen, Date now);
    void handle(const std::vector<platform::FileEvent>& events);
    // Writes the invalidations; returns the ones that could not be written.
    std::vector<FSInvalidation> apply(const std::vector<FSInvalidation>& invalidations);
    // Writes what earlier batches could not, together with `fresh`.
    void write(const std::vector<FSInvalidation>& fresh);
    void persist(std::uint64_t eventID);
    void writeSignature(const std::optional<std::string>& uuid, const std::string& signature);
    // Saves the position of the running stream and stops it.
    void releaseStream() noexcept;
    platform::FileEventSource::Deliver deliverToQueue();

    std::shared_ptr<StorageIndex> index_;
    SourceFactory makeSource_;
    Clock clock_;

    // Queue state.
    Source stream_;
    std::vector<std::string> roots_;
    ChangeHandler onChange_;
    std::optional<Date> lastPersist_;
    std::vector<FSInvalidation> unwritten_;
    // The identifier and root signature of a start whose gap is still unwritten: stored
    // only once it is, so that a later start sees the hole again.
    std::optional<std::pair<std::optional<std::string>, std::string>> heldSignature_;

    SerialQueue queue_; // last: destroyed first, running queued batches while all else exists
};

} // namespace orvane
