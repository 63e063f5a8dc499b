#pragma once

#include "Platform/FileDescriptor.hpp"
#include "Platform/FileEventSource.hpp"
#include "Platform/Internal/InotifyWatchTable.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace orvane::platform {

// The file-event source of this system: inotify, one watch per folder, added for the whole
// tree at start and for every folder that appears later. inotify keeps no history, so each
// object names a fresh history (a random UUID) and `sinceID` is never replayed; event ids
// count up from 1 per object.
//
// What becomes which event: a change to an entry of a folder is an event for the folder
// (flags 0); a folder created or moved in is also an event for itself, `mustScanSubDirs`;
// a root deleted or moved away, `rootChanged`; a volume mounted on a folder of the tree,
// `mount` for its mount point (whose tree is then watched too, since the kernel's mount
// table announces it while inotify does not); an unmounted folder, `unmount`; a queue
// overflow, `kernelDropped` for "/"; a folder that refuses a watch (the watch limit, no
// permission), `userDropped` for that folder, so that it is rescanned rather than silently
// unwatched.
//
// Batches are coalesced as with "no defer": the first event after a quiet period is
// delivered at once, later ones at most once per latency.
class InotifyEventSource final : public FileEventSource {
public:
    InotifyEventSource();
    // `addWatch` stands in for inotify_add_watch, so that tests can make the kernel refuse.
    explicit InotifyEventSource(InotifyWatchTable::AddWatch addWatch);
    ~InotifyEventSource() override;

    InotifyEventSource(const InotifyEventSource&) = delete;
    InotifyEventSource& operator=(const InotifyEventSource&) = delete;

    void start(const std::vector<std::string>& paths, std::uint64_t sinceID, double latencySeconds,
               Deliver deliver) override;
    void stop() noexcept override;
    void flush() override;
    std::uint64_t latestEventID() const noexcept override { return latestID_.load(); }
    std::optional<std::string> historyIdentifier() const override { return history_; }

    // Distinct events held for one batch at most; past it the batch becomes one
    // `userDropped` event for "/", so a flood costs a rescan rather than unbounded memory.
    static constexpr std::size_t maximumPendingEvents = 65536;

private:
    using SteadyClock = std::chrono::steady_clock;

    void run(std::stop_token stop);
    // Reads every event the kernel holds, without waiting.
    void drainKernelQueue();
    void translate(int watch, std::uint32_t mask, const std::string& name);
    void watchNewFolder(const std::string& folder);
    // After the mount table changed: `mount` or `unmount` for the mount points inside the
    // watched roots that came or went.
    void noteMountChanges();
    void add(std::string path, std::uint32_t flags);
    void deliverPending();
    void wake() noexcept;

    std::optional<std::string> history_;
    InotifyWatchTable::AddWatch addWatch_;
    FileDescriptor inotify_;
    FileDescriptor wakeup_;
    std::optional<InotifyWatchTable> table_;
    std::unordered_set<std::string> roots_;
    // The mount table, and its mount points as last read.
    FileDescriptor mountTable_;
    std::set<std::string> mountPoints_;
    Deliver deliver_;
    SteadyClock::duration latency_{};

    // Reader thread only (and `start`, before the thread exists).
    std::vector<FileEvent> pending_;
    std::unordered_set<std::string> pendingKeys_;
    std::uint64_t nextID_ = 1;
    std::optional<SteadyClock::time_point> deadline_;
    std::optional<SteadyClock::time_point> lastDelivery_;

    std::atomic<std::uint64_t> latestID_{0};

    std::mutex flushMutex_;
    std::condition_variable flushed_;
    std::uint64_t flushRequested_ = 0;
    std::uint64_t flushDone_ = 0;
    bool started_ = false;
    bool readerEnded_ = false;

    std::jthread reader_; // last: stopped and joined before anything above goes away
};

} // namespace orvane::platform
