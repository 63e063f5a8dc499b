#include "OrvaneStorage/Watcher/FileEventWatcher.hpp"

#include "OrvaneStorage/Watcher/FSEventInterpreter.hpp"
#include "Platform/InotifyEventSource.hpp"
#include "Platform/WholeNumber.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

namespace orvane {
namespace {

constexpr std::string_view lastEventIDKey = "fsevents.last_event_id";
constexpr std::string_view lastSeenKey = "fsevents.last_seen";
constexpr std::string_view volumeUUIDKey = "fsevents.volume_uuid";
constexpr std::string_view rootsKey = "fsevents.roots";

// Unwritten invalidations kept at most before they are folded into one mark per root.
constexpr std::size_t maximumUnwritten = 4096;

std::optional<std::uint64_t> parseEventID(const std::optional<std::string>& text) {
    return text ? platform::wholeNumber<std::uint64_t>(*text) : std::nullopt;
}

std::optional<Date> parseSeconds(const std::optional<std::string>& text) {
    const auto seconds = text ? platform::wholeNumber<double>(*text) : std::nullopt;
    if (!seconds || !std::isfinite(*seconds)) {
        return std::nullopt;
    }
    return Date(*seconds);
}

std::string signatureOf(std::vector<std::string> roots) {
    std::sort(roots.begin(), roots.end());
    std::string signature;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (i > 0) {
            signature += '\n';
        }
        signature += roots[i];
    }
    return signature;
}

void appendUnique(std::vector<FSInvalidation>& list, std::unordered_set<FSInvalidation>& seen,
                  const FSInvalidation& value) {
    if (seen.insert(value).second) {
        list.push_back(value);
    }
}

} // namespace

FileEventWatcher::FileEventWatcher(std::shared_ptr<StorageIndex> index)
    : FileEventWatcher(
          std::move(index), [] { return std::make_unique<platform::InotifyEventSource>(); },
          systemClock()) {}

FileEventWatcher::FileEventWatcher(std::shared_ptr<StorageIndex> index, SourceFactory makeSource,
                                   Clock clock)
    : index_(std::move(index)), makeSource_(std::move(makeSource)), clock_(std::move(clock)),
      queue_("orvane.fsevents", [](std::exception_ptr) {}) {
    if (!index_ || !makeSource_ || !clock_) {
        throw std::invalid_argument(
            "FileEventWatcher needs an index, a source factory and a clock");
    }
}

FileEventWatcher::~FileEventWatcher() {
    queue_.sync([this] { releaseStream(); });
}

FileEventWatcher::StartInfo FileEventWatcher::start(const std::vector<std::string>& roots,
                                                    double latencySeconds, ChangeHandler onChange) {
    return queue_.sync([&] { return startOnQueue(roots, latencySeconds, std::move(onChange)); });
}

void FileEventWatcher::stop() {
    flush();
    queue_.sync([this] { releaseStream(); });
}

void FileEventWatcher::flush() {
    // Held by a copy: a stop on another thread may release the stream meanwhile.
    const Source source = queue_.sync([this] { return stream_; });
    if (source) {
        source->flush();
    }
    queue_.sync([] {});
}

bool FileEventWatcher::isRunning() {
    return queue_.sync([this] { return stream_ != nullptr; });
}

bool FileEventWatcher::isWatching(const std::vector<std::string>& roots) {
    return queue_.sync([this, &roots] { return stream_ != nullptr && roots_ == roots; });
}

// Contract: on the queue. The previous stream is saved and stopped first. The stored
// identifier and root signature move to the new start's only when no invalidation is
// waiting to be written; otherwise they wait with it, so that a start after a crash still
// sees the hole. A failure to make or start the stream leaves the decisions' writes.
FileEventWatcher::StartInfo FileEventWatcher::startOnQueue(const std::vector<std::string>& roots,
                                                           double latencySeconds,
                                                           ChangeHandler onChange) {
    releaseStream();
    if (!roots.empty()) {
        write({}); // what waits for the old roots, before the new ones replace them
    }
    roots_ = roots;
    onChange_ = std::move(onChange);
    if (roots_.empty()) {
        return {false, false, "No roots to watch"};
    }

    Source source;
    std::optional<std::string> currentUUID;
    try {
        source = makeSource_();
        if (source) {
            currentUUID = source->historyIdentifier();
        }
    } catch (...) {
        source.reset();
    }
    const auto storedUUID = index_->meta(volumeUUIDKey);
    const auto storedID = parseEventID(index_->meta(lastEventIDKey));
    const auto storedRoots = index_->meta(rootsKey);
    const auto lastSeen = parseSeconds(index_->meta(lastSeenKey));
    const std::string signature = signatureOf(roots_);

    std::uint64_t since = platform::FileEventSource::sinceNow;
    StartInfo result;
    if (currentUUID && storedID && storedUUID && *currentUUID == *storedUUID &&
        storedRoots == signature) {
        since = *storedID;
        result = {true, false, "Replaying events since the previous run"};
    } else if (!lastSeen) {
        result = {false, false, "Watching from now"};
    } else {
        const bool historyReset = currentUUID.has_value() != storedUUID.has_value() ||
                                  (currentUUID && *currentUUID != *storedUUID);
        const std::string reason =
            historyReset ? "The volume's event history was reset" : "The watched folders changed";
        recordStartGap(reason, *lastSeen, clock_());
        result = {false, true, reason + "; folders are marked for a full rescan"};
    }

    // Replaces any signature an earlier start still holds: only the newest may be stored.
    heldSignature_.emplace(currentUUID, signature);
    if (unwritten_.empty()) {
        writeSignature(currentUUID, signature);
        heldSignature_.reset();
    }

    if (!source) {
        return {false, false, "FSEvents stream could not be created"};
    }
    try {
        source->start(roots_, since, latencySeconds, deliverToQueue());
    } catch (...) {
        return {false, false, "FSEvents stream could not be started"};
    }
    stream_ = std::move(source);
    return result;
}

void FileEventWatcher::recordStartGap(const std::string& reason, Date lastSeen, Date now) {
    try {
        index_->recordWatchGap(lastSeen, now, reason);
    } catch (...) {
        // Written again with the next batch, from the same last-seen time, with the marks.
        unwritten_.push_back(FSInvalidation::fullRescan(reason));
    }
    for (const std::string& root : roots_) {
        try {
            index_->markDirty(root, true, now);
        } catch (...) {
            unwritten_.push_back(FSInvalidation::subtree(root));
        }
    }
}

// Contract: on the queue; never throws. Batches after a stop or a restart still reach here
// (they were queued before the stream stopped) and are written like any other.
void FileEventWatcher::handle(const std::vector<platform::FileEvent>& events) {
    try {
        std::vector<std::string> paths;
        std::vector<std::uint32_t> flags;
        paths.reserve(events.size());
        flags.reserve(events.size());
        for (const auto& event : events) {
            paths.push_back(event.path);
            flags.push_back(event.flags);
        }
        const std::uint64_t lastEventID = events.empty() ? 0 : events.back().id;
        const auto invalidations = FSEventInterpreter::interpret(paths, flags);
        write(invalidations);
        const Date now = clock_();
        if (!lastPersist_ || now.secondsSince(*lastPersist_) > persistInterval) {
            persist(lastEventID);
        }
        if (!invalidations.empty() && onChange_) {
            onChange_(invalidations);
        }
    } catch (...) {
        // Nothing reaches the event source; a failed write is kept in `unwritten_`.
    }
}

void FileEventWatcher::write(const std::vector<FSInvalidation>& fresh) {
    std::vector<FSInvalidation> all;
    std::unordered_set<FSInvalidation> seen;
    for (const auto& value : unwritten_) {
        appendUnique(all, seen, value);
    }
    for (const auto& value : fresh) {
        appendUnique(all, seen, value);
    }
    unwritten_ = apply(all);

    if (unwritten_.size() > maximumUnwritten) {
        // Everything watched lies below the roots: one subtree mark per root says as much.
        std::vector<FSInvalidation> folded;
        std::unordered_set<FSInvalidation> kept;
        for (const auto& value : unwritten_) {
            if (std::holds_alternative<FSInvalidation::FullRescan>(value.storage())) {
                appendUnique(folded, kept, value);
            }
        }
        for (const auto& root : roots_) {
            appendUnique(folded, kept, FSInvalidation::subtree(root));
        }
        unwritten_ = std::move(folded);
    }
    if (unwritten_.empty() && heldSignature_) {
        writeSignature(heldSignature_->first, heldSignature_->second);
        heldSignature_.reset();
    }
}

// Contract: gaps first, each on its own, then every mark of the batch in one transaction at
// one time. A fullRescan whose gap was written but whose marks were not comes back as the
// roots' subtree marks, so that a retry does not record the gap twice.
std::vector<FSInvalidation>
FileEventWatcher::apply(const std::vector<FSInvalidation>& invalidations) {
    std::vector<FSInvalidation> unwritten;
    if (invalidations.empty()) {
        return unwritten;
    }
    const Date now = clock_();
    std::vector<DirtyMark> marks;
    std::vector<FSInvalidation> marked; // what the marks stand for
    for (const auto& invalidation : invalidations) {
        std::visit(
            [&](const auto& value) {
                using Case = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Case, FSInvalidation::FullRescan>) {
                    bool gapWritten = true;
                    try {
                        const Date start = parseSeconds(index_->meta(lastSeenKey)).value_or(now);
                        index_->recordWatchGap(start, now, value.reason);
                    } catch (...) {
                        gapWritten = false;
                        unwritten.push_back(invalidation);
                    }
                    for (const auto& root : roots_) {
                        marks.push_back({root, true});
                        if (gapWritten) {
                            marked.push_back(FSInvalidation::subtree(root));
                        }
                    }
                } else {
                    marks.push_back({value.path, std::is_same_v<Case, FSInvalidation::Subtree>});
                    marked.push_back(invalidation);
                }
            },
            invalidation.storage());
    }
    if (!marks.empty()) {
        try {
            index_->markDirty(marks, now);
        } catch (...) {
            unwritten.insert(unwritten.end(), marked.begin(), marked.end());
        }
    }
    return unwritten;
}

// Contract: saves the time and, unless it is 0 or "since now", the id, in one transaction.
// Skipped while invalidations wait to be written: the stored position then stays before
// the hole. `lastPersist_` moves on only when a save was attempted.
void FileEventWatcher::persist(std::uint64_t eventID) {
    if (!unwritten_.empty()) {
        return;
    }
    const Date now = clock_();
    std::vector<StorageIndex::MetaEntry> entries{
        {std::string(lastSeenKey), fmt::format("{}", now.secondsSince1970)}};
    if (eventID != 0 && eventID != platform::FileEventSource::sinceNow) {
        entries.emplace_back(std::string(lastEventIDKey), std::to_string(eventID));
    }
    try {
        index_->setMeta(entries);
    } catch (...) {
        // A position left older only widens the next start's replay or gap.
    }
    lastPersist_ = now;
}

void FileEventWatcher::writeSignature(const std::optional<std::string>& uuid,
                                      const std::string& signature) {
    const std::vector<StorageIndex::MetaEntry> entries{{std::string(volumeUUIDKey), uuid},
                                                       {std::string(rootsKey), signature}};
    try {
        index_->setMeta(entries);
    } catch (...) {
        // A stale signature only makes the next start record a gap.
    }
}

void FileEventWatcher::releaseStream() noexcept {
    if (!stream_) {
        return;
    }
    try {
        write({});
        persist(stream_->latestEventID());
    } catch (...) {
        // Saving is best effort; stopping below is not.
    }
    stream_->stop();
    stream_.reset();
}

platform::FileEventSource::Deliver FileEventWatcher::deliverToQueue() {
    return [this](std::vector<platform::FileEvent> batch) {
        queue_.async([this, batch = std::move(batch)] { handle(batch); });
    };
}

} // namespace orvane
