#pragma once

#include "Platform/FileDescriptor.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace orvane::platform {

// The kernel's thermal announcements: a generic-netlink socket (non-blocking, close-on-exec)
// joined to the "event" multicast group of the "thermal" family. The kernel sends there when
// a zone crosses a trip point either way, when a zone is created, removed, enabled or
// disabled, and when a trip point is added, removed or moved: everything that can change
// which trip points a zone has passed. Temperature samples, cooling-device steps and
// governor changes go elsewhere or do not count.
//
// Invariant: the socket is a member of `group()` of `family()` for its whole life.
class ThermalEventSocket {
public:
    // Absent when the kernel announces nothing here: no generic netlink, no "thermal" family
    // (a kernel built without thermal netlink) or no "event" group in it, or membership
    // refused.
    static std::optional<ThermalEventSocket> open();

    // Readable while announcements wait.
    int descriptor() const noexcept { return socket_.get(); }
    // The family's number, which the kernel chose when it registered it.
    std::uint16_t family() const noexcept { return family_; }
    // The number of the family's "event" group, which the socket joined.
    std::uint32_t group() const noexcept { return group_; }

    // Reads every waiting datagram without blocking; true when one of them announced a
    // change of the thermal state, or when the kernel dropped announcements because they
    // were not read in time (which may have been such a change).
    bool drainStateChanges();

    // Whether `datagram`, as the group delivers it, holds an announcement of `family` that
    // can change the thermal state. A message cut short or longer than the datagram ends the
    // reading: nothing after it is trusted.
    static bool carriesStateChange(std::span<const std::uint8_t> datagram, std::uint16_t family);

private:
    ThermalEventSocket(FileDescriptor socket, std::uint16_t family, std::uint32_t group) noexcept
        : socket_(std::move(socket)), family_(family), group_(group) {}

    FileDescriptor socket_;
    std::uint16_t family_ = 0;
    std::uint32_t group_ = 0;
};

} // namespace orvane::platform
