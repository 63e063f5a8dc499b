#include "OrvaneCharge/Daemon/ChargeDaemonLoop.hpp"

#include "Platform/FileDescriptor.hpp"
#include "Platform/StopSignals.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace orvane {
namespace {

using platform::FileDescriptor;

FileDescriptor passTimer() {
    FileDescriptor timer(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK));
    if (!timer) {
        return timer;
    }
    itimerspec schedule{};
    schedule.it_value.tv_nsec = 1; // the first pass at once
    schedule.it_interval.tv_sec = ChargeDaemonLoop::period.count();
    if (::timerfd_settime(timer.get(), 0, &schedule, nullptr) != 0) {
        return FileDescriptor();
    }
    return timer;
}

// The kernel's device events; power supplies announce plugging and charge changes here.
// Without it the daemon still runs on its timer.
FileDescriptor deviceEvents() {
    FileDescriptor socket(
        ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT));
    if (!socket) {
        return socket;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1;
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return FileDescriptor();
    }
    return socket;
}

// Drains the socket; true when one of the events concerns a power supply.
bool powerSupplyChanged(int socket) {
    bool changed = false;
    std::array<char, 8192> buffer{};
    for (;;) {
        const ssize_t count = ::recv(socket, buffer.data(), buffer.size(), 0);
        if (count <= 0) {
            return changed;
        }
        // The event is NUL-separated "KEY=value" fields.
        const std::string_view event(buffer.data(), static_cast<std::size_t>(count));
        changed = changed || event.find(std::string_view("SUBSYSTEM=power_supply\0", 23)) !=
                                 std::string_view::npos;
    }
}

} // namespace

ChargeDaemonLoop::ChargeDaemonLoop(ChargeDaemon& daemon)
    : daemon_(daemon), signals_(platform::blockStopSignals()) {}

int ChargeDaemonLoop::run(platform::SystemSleepNotifier* sleep) {
    const FileDescriptor timer = passTimer();
    if (!signals_ || !timer) {
        return 1;
    }
    const FileDescriptor events = deviceEvents();
    std::array<pollfd, 4> watched{{
        {signals_.get(), POLLIN, 0},
        {timer.get(), POLLIN, 0},
        {events ? events.get() : -1, POLLIN, 0},
        {sleep != nullptr ? sleep->descriptor() : -1, POLLIN, 0},
    }};
    // Between the sleep notice and the wake no pass runs: the sleep is not immediate once
    // allowed, and a pass in between would switch the adapter off again for the night.
    bool goingToSleep = false;
    for (;;) {
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            daemon_.on_term();
            return 1;
        }
        if (watched[0].revents != 0) {
            daemon_.on_term();
            return 0;
        }
        bool pass = false;
        if (watched[1].revents != 0) {
            std::uint64_t expirations = 0;
            (void)!::read(timer.get(), &expirations, sizeof expirations);
            pass = true;
        }
        if (watched[2].revents != 0 && powerSupplyChanged(events.get())) {
            pass = true;
        }
        if (watched[3].revents != 0) {
            for (const auto event : sleep->events()) {
                if (event == platform::SystemSleepNotifier::Event::willSleep) {
                    daemon_.prepareForSleep();
                    sleep->allowSleep();
                    goingToSleep = true;
                } else {
                    sleep->holdSleep();
                    goingToSleep = false;
                    pass = true;
                }
            }
        }
        if (pass && !goingToSleep) {
            daemon_.evaluate();
        }
    }
}

} // namespace orvane
