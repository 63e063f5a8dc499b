#include "Platform/InotifyEventSource.hpp"

#include "Platform/MountTable.hpp"
#include "Platform/RandomUUID.hpp"
#include "Platform/ThreadName.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <system_error>
#include <unistd.h>

namespace orvane::platform {
namespace {

// Longer than a day would be no watching at all; negative and non-numbers mean "at once".
std::chrono::steady_clock::duration latencyDuration(double seconds) {
    if (!(seconds > 0)) {
        return {};
    }
    const double capped = std::min(seconds, 86400.0);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(capped));
}

std::string eventKey(const std::string& path, std::uint32_t flags) {
    std::string key = std::to_string(flags);
    key += ':';
    key += path;
    return key;
}

} // namespace

InotifyEventSource::InotifyEventSource()
    : InotifyEventSource([](int fd, const char* path, std::uint32_t mask) {
          return ::inotify_add_watch(fd, path, mask);
      }) {}

InotifyEventSource::InotifyEventSource(InotifyWatchTable::AddWatch addWatch)
    : history_(randomUUID()), addWatch_(std::move(addWatch)) {}

InotifyEventSource::~InotifyEventSource() {
    stop();
}

void InotifyEventSource::start(const std::vector<std::string>& paths, std::uint64_t /*sinceID*/,
                               double latencySeconds, Deliver deliver) {
    if (inotify_ || reader_.joinable()) {
        throw std::logic_error("The file-event source was already started");
    }
    inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify_) {
        throw std::system_error(errno, std::generic_category(), "inotify_init1");
    }
    wakeup_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wakeup_) {
        const int error = errno;
        inotify_.reset();
        throw std::system_error(error, std::generic_category(), "eventfd");
    }
    deliver_ = std::move(deliver);
    latency_ = latencyDuration(latencySeconds);
    table_.emplace(inotify_.get(), addWatch_);
    for (const std::string& root : paths) {
        roots_.insert(root);
    }
    // Without the mount table, new mount points go unnoticed until a rescan; not fatal.
    mountTable_.reset(::open(MountTable::path, O_RDONLY | O_CLOEXEC));
    if (mountTable_) {
        mountPoints_ = MountTable::read(mountTable_.get()).value_or(std::set<std::string>());
    }
    for (const std::string& root : paths) {
        for (const auto& refusal : table_->addTree(root, true)) {
            add(refusal.path, FileEventFlags::userDropped);
        }
    }
    reader_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
    std::lock_guard lock(flushMutex_);
    started_ = true;
}

void InotifyEventSource::stop() noexcept {
    if (reader_.joinable()) {
        reader_.request_stop();
        wake();
        reader_.join();
    }
    table_.reset();
    mountTable_.reset();
    wakeup_.reset();
    inotify_.reset();
}

void InotifyEventSource::wake() noexcept {
    if (!wakeup_) {
        return;
    }
    const std::uint64_t one = 1;
    // A full counter already means "wake up"; nothing else can go wrong worth reporting.
    [[maybe_unused]] const auto written = ::write(wakeup_.get(), &one, sizeof one);
}

void InotifyEventSource::flush() {
    std::unique_lock lock(flushMutex_);
    if (!started_ || readerEnded_) {
        return;
    }
    const std::uint64_t ticket = ++flushRequested_;
    wake();
    flushed_.wait(lock, [&] { return flushDone_ >= ticket || readerEnded_; });
}

void InotifyEventSource::run(std::stop_token stop) {
    setCurrentThreadName("orvane.inotify");
    while (!stop.stop_requested()) {
        int timeout = -1;
        if (deadline_) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - SteadyClock::now());
            timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 86'400'000));
        }
        std::array<pollfd, 3> fds{{{inotify_.get(), POLLIN, 0},
                                   {wakeup_.get(), POLLIN, 0},
                                   {mountTable_.get(), POLLPRI, 0}}};
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            break; // cannot wait any more; flushers are released below
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read(wakeup_.get(), &count, sizeof count);
        }
        std::uint64_t ticket = 0;
        {
            std::lock_guard lock(flushMutex_);
            ticket = flushRequested_;
        }
        // Read after taking the ticket, so that a flush sees every event made before it.
        // The mount table goes first: an unmount also ends the watches of its volume.
        if (fds[2].revents & (POLLPRI | POLLERR)) {
            noteMountChanges();
        }
        drainKernelQueue();
        const bool flushing = ticket > flushDone_;
        if (!pending_.empty() && (flushing || SteadyClock::now() >= *deadline_)) {
            deliverPending();
        }
        if (flushing) {
            std::lock_guard lock(flushMutex_);
            flushDone_ = ticket;
            flushed_.notify_all();
        }
    }
    std::lock_guard lock(flushMutex_);
    readerEnded_ = true;
    flushed_.notify_all();
}

void InotifyEventSource::drainKernelQueue() {
    // Aligned for struct inotify_event; large enough for many events per read.
    alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t got = ::read(inotify_.get(), buffer.data(), buffer.size());
        if (got <= 0) {
            return; // EAGAIN: nothing more for now; other errors: the next poll says
        }
        std::size_t offset = 0;
        while (offset + sizeof(inotify_event) <= static_cast<std::size_t>(got)) {
            inotify_event header{};
            std::memcpy(&header, buffer.data() + offset, sizeof header);
            const char* nameStart = buffer.data() + offset + sizeof header;
            const std::string name(nameStart, ::strnlen(nameStart, header.len));
            translate(header.wd, header.mask, name);
            offset += sizeof header + header.len;
        }
    }
}

void InotifyEventSource::translate(int watch, std::uint32_t mask, const std::string& name) {
    if (mask & IN_Q_OVERFLOW) {
        add("/", FileEventFlags::kernelDropped);
        return;
    }
    const auto folder = table_->pathOf(watch);
    if (!folder) {
        return; // a watch already dropped: its folder was reported when it went
    }
    if (mask & IN_IGNORED) {
        table_->forget(watch);
        return;
    }
    if (mask & IN_UNMOUNT) {
        add(*folder, FileEventFlags::unmount);
        return;
    }
    if (!name.empty()) {
        add(*folder, 0);
        if (mask & IN_ISDIR) {
            const std::string child = childPath(*folder, name);
            if (mask & IN_MOVED_FROM) {
                // Wherever it went, it is no longer here; a move within the tree comes
                // back below as a new folder.
                table_->removeTree(child);
            } else if (mask & (IN_CREATE | IN_MOVED_TO)) {
                watchNewFolder(child);
            }
        }
        return;
    }
    // The watched folder itself; its parent's watch reports what concerns the parent.
    if ((mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && roots_.contains(*folder)) {
        add(*folder, FileEventFlags::rootChanged);
        if (mask & IN_MOVE_SELF) {
            table_->removeTree(*folder); // its later events would carry a wrong path
        }
    }
}

void InotifyEventSource::watchNewFolder(const std::string& folder) {
    for (const auto& refusal : table_->addTree(folder, false)) {
        add(refusal.path, FileEventFlags::userDropped);
    }
    add(folder, FileEventFlags::mustScanSubDirs);
}

void InotifyEventSource::noteMountChanges() {
    auto current = MountTable::read(mountTable_.get());
    if (!current) {
        return;
    }
    const auto watched = [&](const std::string& point) {
        return std::any_of(roots_.begin(), roots_.end(), [&](const std::string& root) {
            return point.size() > root.size() && point.compare(0, root.size(), root) == 0 &&
                   (root == "/" || point[root.size()] == '/');
        });
    };
    // Another volume mounted inside a root is not watched, as a scan does not enter it: the
    // folder it covers is forgotten while it is there and watched again once it is gone.
    const auto isRoot = [&](const std::string& point) { return roots_.contains(point); };
    for (const std::string& point : *current) {
        if (!mountPoints_.contains(point) && watched(point)) {
            if (isRoot(point)) {
                for (const auto& refusal : table_->addTree(point, false)) {
                    add(refusal.path, FileEventFlags::userDropped);
                }
            } else {
                table_->removeTree(point);
            }
            add(point, FileEventFlags::mount);
        }
    }
    for (const std::string& point : mountPoints_) {
        if (!current->contains(point) && watched(point)) {
            // Only where its parent is watched: not inside a volume still left out.
            const auto slash = point.rfind('/');
            const std::string parent = slash == 0 ? "/" : point.substr(0, slash);
            if (!isRoot(point) && table_->watches(parent)) {
                for (const auto& refusal : table_->addTree(point, false)) {
                    add(refusal.path, FileEventFlags::userDropped);
                }
            }
            add(point, FileEventFlags::unmount);
        }
    }
    mountPoints_ = std::move(*current);
}

void InotifyEventSource::add(std::string path, std::uint32_t flags) {
    const std::uint64_t id = nextID_++;
    if (pending_.empty()) {
        const auto now = SteadyClock::now();
        deadline_ = lastDelivery_ ? std::max(now, *lastDelivery_ + latency_) : now;
    }
    if (pending_.size() >= maximumPendingEvents) {
        pending_.clear();
        pendingKeys_.clear();
        path = "/";
        flags = FileEventFlags::userDropped;
    }
    if (pendingKeys_.insert(eventKey(path, flags)).second) {
        pending_.push_back({std::move(path), flags, id});
    }
    pending_.back().id = id;
}

void InotifyEventSource::deliverPending() {
    std::vector<FileEvent> batch;
    batch.swap(pending_);
    pendingKeys_.clear();
    deadline_.reset();
    lastDelivery_ = SteadyClock::now();
    latestID_.store(batch.back().id);
    try {
        deliver_(std::move(batch));
    } catch (...) {
        // The receiver's failure must not end the watching.
    }
}

} // namespace orvane::platform
