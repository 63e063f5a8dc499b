/*
 * Finds the kernel's thermal family by name, joins its event group and reports whether waiting
 * announcements matter. open() sends one request to the generic-netlink controller, reads the
 * family and group numbers from the nested attributes of the answer, and only then subscribes.
 * drainStateChanges() later empties the same socket and passes datagrams to carriesStateChange().
 * Both directions share two walkers, one over messages and one over attributes, which check each
 * length before touching the bytes. When data was lost, the answer leans towards "changed", as a
 * needless look is cheaper than a missed trip.
 */
#include "Platform/ThermalEventSocket.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/thermal.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <utility>
#include <vector>

namespace orvane::platform {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Announcements are a few dozen bytes; a page holds several.
constexpr std::size_t datagramBufferBytes = 8192;
// The controller answers within the sending call; the wait only guards against a kernel
// that never does.
constexpr int controllerAnswerMilliseconds = 1000;

// Copies a header out of the bytes: datagrams carry no alignment promise.
template <typename Header> Header headerAt(Bytes bytes, std::size_t offset) {
    // Does no range check: the caller must know that `offset` plus the header's size lies within
    // `bytes`.
    Header header{};
    std::memcpy(&header, bytes.data() + offset, sizeof header);
    return header;
}

// Calls `visit(type, payload)` for each well-formed attribute of `bytes`, in order; stops at
// the first one cut short.
template <typename Visit> void forEachAttribute(Bytes bytes, Visit&& visit) {
    std::size_t offset = 0;
    // `offset` never exceeds the size here, so the unsigned subtraction cannot wrap.
    while (bytes.size() - offset >= NLA_HDRLEN) {
        const auto attribute = headerAt<nlattr>(bytes, offset);
        // The length includes the attribute's own header. A smaller value would make the payload
        // length wrap, and zero would keep the loop on the same spot for ever.
        if (attribute.nla_len < NLA_HDRLEN || attribute.nla_len > bytes.size() - offset) {
            return;
        }
        // The mask strips the flag bits for nested and byte-order, which share the field with the
        // type.
        visit(static_cast<std::uint16_t>(attribute.nla_type & NLA_TYPE_MASK),
              bytes.subspan(offset + NLA_HDRLEN, attribute.nla_len - NLA_HDRLEN));
        // Attributes start on 4-byte boundaries: a length of 10 moves on by 12. The last one may
        // lack its padding, which puts the offset past the end, so the walk stops there before the
        // subtraction above can wrap.
        offset += NLA_ALIGN(attribute.nla_len);
        if (offset > bytes.size()) {
            return;
        }
    }
}

// Calls `visit(type, body)` for each whole netlink message of `datagram`, `body` being what
// follows its header; stops at the first message whose length does not fit.
template <typename Visit> void forEachMessage(Bytes datagram, Visit&& visit) {
    std::size_t offset = 0;
    while (datagram.size() - offset >= NLMSG_HDRLEN) {
        const auto header = headerAt<nlmsghdr>(datagram, offset);
        // As with attributes, the length covers the header and has to fit in what is left of the
        // datagram.
        if (header.nlmsg_len < NLMSG_HDRLEN || header.nlmsg_len > datagram.size() - offset) {
            return;
        }
        visit(header.nlmsg_type,
              datagram.subspan(offset + NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN));
        offset += NLMSG_ALIGN(header.nlmsg_len);
        // The final message may come without its padding: 41 bytes align to 44, beyond a 41-byte
        // datagram.
        if (offset > datagram.size()) {
            return;
        }
    }
}

// Takes the command byte of a thermal message, which for announcements is the event number. Events
// not listed count as no change.
bool isStateChange(std::uint8_t event) {
    switch (event) {
    case THERMAL_GENL_EVENT_TZ_CREATE:
    case THERMAL_GENL_EVENT_TZ_DELETE:
    case THERMAL_GENL_EVENT_TZ_DISABLE:
    case THERMAL_GENL_EVENT_TZ_ENABLE:
    case THERMAL_GENL_EVENT_TZ_TRIP_UP:
    case THERMAL_GENL_EVENT_TZ_TRIP_DOWN:
    case THERMAL_GENL_EVENT_TZ_TRIP_CHANGE:
    case THERMAL_GENL_EVENT_TZ_TRIP_ADD:
    case THERMAL_GENL_EVENT_TZ_TRIP_DELETE:
        return true;
    default:
        return false;
    }
}

// What the controller told about the family. It may exist without an event group; open() then
// gives up.
struct ThermalFamily {
    std::uint16_t id = 0;
    std::optional<std::uint32_t> eventGroup;
};

// The "event" group's number from the controller's nested list of groups.
std::optional<std::uint32_t> eventGroupIn(Bytes groups) {
    std::optional<std::uint32_t> found;
    // The outer attribute's type is only a position in the list, so it is ignored; name and number
    // sit one level deeper.
    forEachAttribute(groups, [&](std::uint16_t, Bytes group) {
        // Both are collected before comparing, so their order within the group does not matter.
        std::optional<std::string_view> name;
        std::optional<std::uint32_t> id;
        forEachAttribute(group, [&](std::uint16_t type, Bytes payload) {
            if (type == CTRL_ATTR_MCAST_GRP_NAME && !payload.empty()) {
                // Ends at the terminating zero, or at the payload's end if there is none.
                name = std::string_view(
                    reinterpret_cast<const char*>(payload.data()),
                    ::strnlen(reinterpret_cast<const char*>(payload.data()), payload.size()));
            } else if (type == CTRL_ATTR_MCAST_GRP_ID && payload.size() >= sizeof(std::uint32_t)) {
                id = headerAt<std::uint32_t>(payload, 0);
            }
        });
        // An absent name compares unequal, so a group without a name or number is passed over.
        if (name == THERMAL_GENL_EVENT_GROUP_NAME && id) {
            found = id;
        }
    });
    return found;
}

// Asks the generic-netlink controller for the thermal family; absent when it has none or
// does not answer readably.
std::optional<ThermalFamily> resolveFamily(int netlink) {
    constexpr std::string_view name{THERMAL_GENL_FAMILY_NAME};
    // The terminating zero belongs to the attribute. For "thermal" that is 8 bytes, an attribute
    // of 12 and a message of 16 + 4 + 12 = 32.
    const std::size_t nameBytes = name.size() + 1;
    // The vector starts zeroed, which supplies the name's terminating zero and any padding without
    // a separate write.
    std::vector<std::uint8_t> request(NLMSG_LENGTH(GENL_HDRLEN) +
                                      NLA_ALIGN(NLA_HDRLEN + nameBytes));
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(request.size());
    header.nlmsg_type = GENL_ID_CTRL;
    header.nlmsg_flags = NLM_F_REQUEST;
    header.nlmsg_seq = 1;
    genlmsghdr command{};
    command.cmd = CTRL_CMD_GETFAMILY;
    command.version = 1;
    nlattr attribute{};
    attribute.nla_len = static_cast<std::uint16_t>(NLA_HDRLEN + nameBytes);
    attribute.nla_type = CTRL_ATTR_FAMILY_NAME;
    std::memcpy(request.data(), &header, sizeof header);
    std::memcpy(request.data() + NLMSG_HDRLEN, &command, sizeof command);
    std::memcpy(request.data() + NLMSG_LENGTH(GENL_HDRLEN), &attribute, sizeof attribute);
    std::memcpy(request.data() + NLMSG_LENGTH(GENL_HDRLEN) + NLA_HDRLEN, name.data(), name.size());

    // A port number of zero addresses the kernel itself.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink, request.data(), request.size(), 0,
                 reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(request.size())) {
        return std::nullopt;
    }
    pollfd readable{netlink, POLLIN, 0};
    // The socket does not block, so recv() alone could fail before the answer is there. A timeout
    // and an interrupted wait both end as absent.
    if (::poll(&readable, 1, controllerAnswerMilliseconds) != 1) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> answer(datagramBufferBytes);
    const ssize_t received = ::recv(netlink, answer.data(), answer.size(), 0);
    if (received <= 0) {
        return std::nullopt;
    }
    std::optional<ThermalFamily> family;
    forEachMessage(Bytes(answer.data(), static_cast<std::size_t>(received)), [&](std::uint16_t type,
                                                                                 Bytes body) {
        // An unknown family is answered with an error message (ENOENT).
        if (type != GENL_ID_CTRL || body.size() < GENL_HDRLEN) {
            return;
        }
        ThermalFamily found;
        // Set only when the answer carries a family number, so that the default 0 is never taken
        // for one.
        bool named = false;
        forEachAttribute(body.subspan(GENL_HDRLEN), [&](std::uint16_t attribute, Bytes payload) {
            if (attribute == CTRL_ATTR_FAMILY_ID && payload.size() >= sizeof(std::uint16_t)) {
                found.id = headerAt<std::uint16_t>(payload, 0);
                named = true;
            } else if (attribute == CTRL_ATTR_MCAST_GROUPS) {
                found.eventGroup = eventGroupIn(payload);
            }
        });
        if (named) {
            family = found;
        }
    });
    return family;
}

} // namespace

std::optional<ThermalEventSocket> ThermalEventSocket::open() {
    FileDescriptor netlink(
        ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_GENERIC));
    if (!netlink) {
        return std::nullopt;
    }
    // Port number zero lets the kernel pick a unique one at bind().
    sockaddr_nl own{};
    own.nl_family = AF_NETLINK;
    if (::bind(netlink.get(), reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0) {
        return std::nullopt;
    }
    // Must come before joining the group: otherwise an announcement could be the first datagram
    // read and be mistaken for the controller's answer.
    const auto family = resolveFamily(netlink.get());
    if (!family || !family->eventGroup) {
        return std::nullopt;
    }
    const std::uint32_t group = *family->eventGroup;
    if (::setsockopt(netlink.get(), SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &group, sizeof group) !=
        0) {
        return std::nullopt;
    }
    return ThermalEventSocket(std::move(netlink), family->id, group);
}

// Loops until recv() reports an error other than an interruption or an overflow, normally that
// nothing is left. It does not stop at the first change, or the descriptor would stay readable.
bool ThermalEventSocket::drainStateChanges() {
    bool changed = false;
    std::array<std::uint8_t, datagramBufferBytes> buffer{};
    for (;;) {
        // Any sender will do: only the kernel and holders of CAP_NET_ADMIN may speak to the
        // group, and a false alarm costs one reading of the state.
        const ssize_t received =
            ::recv(socket_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (received < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The kernel's queue overflowed: announcements were lost.
            if (errno == ENOBUFS) {
                changed = true;
                // The overflow is reported once; datagrams still queued are read in the next
                // rounds.
                continue;
            }
            return changed;
        }
        // With MSG_TRUNC recv() returns the datagram's full length, so 9000 against a buffer of
        // 8192 means the tail is missing. What it held is unknown, so it counts as a change.
        if (static_cast<std::size_t>(received) > buffer.size()) {
            changed = true;
            continue;
        }
        // Once a change is known, later datagrams are only taken off the queue, not parsed.
        changed = changed || carriesStateChange(
                                 Bytes(buffer.data(), static_cast<std::size_t>(received)), family_);
    }
}

bool ThermalEventSocket::carriesStateChange(std::span<const std::uint8_t> datagram,
                                            std::uint16_t family) {
    bool found = false;
    forEachMessage(datagram, [&](std::uint16_t type, Bytes body) {
        // A generic-netlink message carries its family's number as message type. The size check
        // comes first because headerAt() does none.
        if (type == family && body.size() >= GENL_HDRLEN &&
            isStateChange(headerAt<genlmsghdr>(body, 0).cmd)) {
            found = true;
        }
    });
    return found;
}

} // namespace orvane::platform
