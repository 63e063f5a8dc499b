/*
 * Builds generic-netlink datagrams by hand and checks which of them count as a change of thermal
 * state. The first test passes bytes straight to `carriesStateChange`, with helpers that join
 * messages or falsify their length. The later ones open a real kernel socket and skip themselves
 * where the thermal family is absent or sending to its group is not permitted.
 */
#include "Platform/ThermalEventSocket.hpp"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/thermal.h>
#include <sys/socket.h>
#include <vector>

namespace orvane::platform {
namespace {

using Datagram = std::vector<std::uint8_t>;

// The kernel hands out family ids at registration, so this fixed one serves only the tests on
// bytes; tests that send take the id from the socket.
constexpr std::uint16_t thermalFamily = 0x13;

// One announcement as the kernel multicasts it: the netlink header, the generic-netlink
// header with the event as its command, and the zone's id attribute.
Datagram announcement(std::uint8_t event, std::uint16_t family = thermalFamily) {
    // The size is 16 bytes of netlink header, 4 of generic header, 4 of attribute header and 4 of
    // zone id, 28 in total.
    Datagram bytes(NLMSG_LENGTH(GENL_HDRLEN) + NLA_HDRLEN + sizeof(std::uint32_t));
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(bytes.size());
    header.nlmsg_type = family;
    genlmsghdr command{};
    command.cmd = event;
    command.version = THERMAL_GENL_VERSION;
    nlattr zone{};
    zone.nla_len = NLA_HDRLEN + sizeof(std::uint32_t);
    zone.nla_type = THERMAL_GENL_ATTR_TZ_ID;
    const std::uint32_t zoneID = 3;
    // The parts are copied to offsets 0, 16, 20 and 24, which avoids casting the byte buffer to
    // structs it may not be aligned for.
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + NLMSG_HDRLEN, &command, sizeof command);
    std::memcpy(bytes.data() + NLMSG_LENGTH(GENL_HDRLEN), &zone, sizeof zone);
    std::memcpy(bytes.data() + NLMSG_LENGTH(GENL_HDRLEN) + NLA_HDRLEN, &zoneID, sizeof zoneID);
    return bytes;
}

// The second message can follow directly because 28 is a multiple of netlink's 4-byte alignment;
// other sizes would need padding between them.
Datagram joined(Datagram first, const Datagram& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The length is the first field of the netlink header, so overwriting the first four bytes changes
// it and leaves the rest intact.
Datagram withLength(Datagram bytes, std::uint32_t length) {
    std::memcpy(bytes.data(), &length, sizeof length);
    return bytes;
}

// A message's length is the only way to the next one. After a 28-byte message that claims 4096
// bytes, the reader therefore has to stop, and the valid change behind it goes unseen. A length of
// 8 is less than the 16-byte header, and a length of exactly 16 leaves no room for the command.
TEST(ThermalEventSocket, TellsStateChangesFromOtherAnnouncements) {
    const auto tripUp = announcement(THERMAL_GENL_EVENT_TZ_TRIP_UP);
    const struct {
        const char* name;
        Datagram datagram;
        bool changes;
    } cases[] = {
        {"trip crossed upwards", tripUp, true},
        {"trip crossed downwards", announcement(THERMAL_GENL_EVENT_TZ_TRIP_DOWN), true},
        {"zone created", announcement(THERMAL_GENL_EVENT_TZ_CREATE), true},
        {"zone deleted", announcement(THERMAL_GENL_EVENT_TZ_DELETE), true},
        {"zone disabled", announcement(THERMAL_GENL_EVENT_TZ_DISABLE), true},
        {"zone enabled", announcement(THERMAL_GENL_EVENT_TZ_ENABLE), true},
        {"trip moved", announcement(THERMAL_GENL_EVENT_TZ_TRIP_CHANGE), true},
        {"trip added", announcement(THERMAL_GENL_EVENT_TZ_TRIP_ADD), true},
        {"trip deleted", announcement(THERMAL_GENL_EVENT_TZ_TRIP_DELETE), true},
        {"cooling device stepped", announcement(THERMAL_GENL_EVENT_CDEV_STATE_UPDATE), false},
        {"cooling device bound", announcement(THERMAL_GENL_EVENT_CDEV_ADD), false},
        {"governor changed", announcement(THERMAL_GENL_EVENT_TZ_GOV_CHANGE), false},
        {"processor capability", announcement(THERMAL_GENL_EVENT_CPU_CAPABILITY_CHANGE), false},
        {"unknown event", announcement(THERMAL_GENL_EVENT_MAX + 1), false},
        {"another family's message", announcement(THERMAL_GENL_EVENT_TZ_TRIP_UP, 0x14), false},
        {"change after a cooling step",
         joined(announcement(THERMAL_GENL_EVENT_CDEV_STATE_UPDATE), tripUp), true},
        {"empty", {}, false},
        {"cut inside the header", Datagram(tripUp.begin(), tripUp.begin() + 10), false},
        {"longer than the datagram", withLength(tripUp, 4096), false},
        {"shorter than its header", withLength(tripUp, 8), false},
        {"no generic header", withLength(tripUp, NLMSG_HDRLEN), false},
        {"change after a damaged message",
         joined(withLength(announcement(THERMAL_GENL_EVENT_CDEV_ADD), 4096), tripUp), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThermalEventSocket::carriesStateChange(c.datagram, thermalFamily), c.changes)
            << c.name;
    }
}

TEST(ThermalEventSocket, JoinsTheKernelsThermalEventsWhereTheyExist) {
    auto socket = ThermalEventSocket::open();
    if (!socket) {
        GTEST_SKIP() << "this kernel has no thermal generic-netlink family with an event group "
                        "(built without thermal netlink)";
    }
    EXPECT_GT(socket->family(), GENL_ID_CTRL);
    const int flags = ::fcntl(socket->descriptor(), F_GETFL);
    // Non-blocking mode is a status flag and close-on-exec a descriptor flag, hence the two
    // different `fcntl` queries.
    EXPECT_NE(flags & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(socket->descriptor(), F_GETFD) & FD_CLOEXEC, 0);
    // Nothing waits on a quiet machine, and draining does not block.
    EXPECT_FALSE(socket->drainStateChanges());
}

// Where the test may speak to the group (root has CAP_NET_ADMIN) it plays the kernel: its
// announcements arrive through the kernel's multicast as the kernel's own do.
TEST(ThermalEventSocket, ReadsWhatArrivesOnItsGroupAndCountsOnlyStateChanges) {
    auto socket = ThermalEventSocket::open();
    if (!socket) {
        GTEST_SKIP() << "this kernel has no thermal generic-netlink family with an event group";
    }
    // The sender's mask has 32 bits, one per group counted from 1: group 1 is bit 0 and group 32
    // is bit 31. Group 0 would make the shift below invalid.
    if (socket->group() == 0 || socket->group() > 32) {
        GTEST_SKIP() << "group " << socket->group() << " cannot be addressed by a sender's mask";
    }
    const FileDescriptor sender(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC));
    ASSERT_TRUE(sender);
    sockaddr_nl group{};
    group.nl_family = AF_NETLINK;
    group.nl_groups = 1U << (socket->group() - 1);
    const auto send = [&](const Datagram& datagram) {
        return ::sendto(sender.get(), datagram.data(), datagram.size(), 0,
                        reinterpret_cast<const sockaddr*>(&group),
                        sizeof group) == static_cast<ssize_t>(datagram.size());
    };
    const auto coolingStep = announcement(THERMAL_GENL_EVENT_CDEV_STATE_UPDATE, socket->family());
    // The first send doubles as the permission check, and its message has to be drained before the
    // next part starts.
    if (!send(coolingStep)) {
        GTEST_SKIP() << "only a sender with CAP_NET_ADMIN may speak to the group";
    }
    EXPECT_FALSE(socket->drainStateChanges());

    // The change is sent before the cooling step, so the answer has to cover everything waiting
    // and not just the last message.
    ASSERT_TRUE(send(announcement(THERMAL_GENL_EVENT_TZ_TRIP_UP, socket->family())));
    ASSERT_TRUE(send(coolingStep));
    EXPECT_TRUE(socket->drainStateChanges());
    EXPECT_FALSE(socket->drainStateChanges()) << "everything waiting was read";
}

} // namespace
} // namespace orvane::platform
