/*
 * Reads TCP byte counters from the kernel over netlink, and finds the sockets a process holds from
 * its descriptor links; the inode number ties the two results together. `tcpSocketBytes` opens one
 * netlink socket and runs `dumpFamily` for IPv4 and then IPv6 into the same list, and `dumpFamily`
 * hands the socket messages to `countersOf`. A failure in either dump discards the whole list, so
 * a caller does not take half an answer for a full one.
 */
#include "Platform/SocketDiagnostics.hpp"

#include "Platform/DirectoryStream.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/WholeNumber.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <memory>
#include <netinet/in.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane::platform {

namespace {

// The answer to one dump, a message at a time; a few pages hold many sockets.
constexpr std::size_t answerBufferBytes = 64 * 1024;

// The counters of one socket from its INET_DIAG_INFO attribute; nothing when the kernel's
// record is too short to hold them (kernels before 4.2).
std::optional<TCPSocketBytes> countersOf(const inet_diag_msg& message, std::size_t attributes) {
    // The attributes follow the fixed message, at its size rounded up to netlink's alignment.
    const auto* attribute = reinterpret_cast<const rtattr*>(
        reinterpret_cast<const char*>(&message) + NLMSG_ALIGN(sizeof(inet_diag_msg)));
    auto remaining = static_cast<unsigned int>(attributes);
    for (; RTA_OK(attribute, remaining); attribute = RTA_NEXT(attribute, remaining)) {
        if (attribute->rta_type != INET_DIAG_INFO) {
            continue;
        }
        const std::size_t length = RTA_PAYLOAD(attribute);
        // `tcpi_bytes_received` lies after `tcpi_bytes_acked` in the record, so a record long
        // enough for the first holds both.
        if (length < offsetof(tcp_info, tcpi_bytes_received) + sizeof(std::uint64_t)) {
            return std::nullopt;
        }
        tcp_info info{};
        // The kernel's record may be shorter or longer than the struct this was built with: the
        // copy takes the smaller size, and fields the kernel did not send stay zero.
        std::memcpy(&info, RTA_DATA(attribute), std::min(length, sizeof info));
        // The kernel counts acknowledged sequence numbers, the SYN's among them; it
        // carries no data.
        const std::uint64_t acknowledged =
            info.tcpi_bytes_acked > 0 ? info.tcpi_bytes_acked - 1 : 0;
        return TCPSocketBytes{message.idiag_inode, info.tcpi_bytes_received, acknowledged};
    }
    return std::nullopt;
}

// One dump of the TCP sockets of `family` into `sockets`; false when the kernel refused
// it or answered with something unreadable.
bool dumpFamily(int netlink, std::uint8_t family, std::vector<TCPSocketBytes>& sockets) {
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    query.request.sdiag_family = family;
    query.request.sdiag_protocol = IPPROTO_TCP;
    // One bit per TCP state; all bits set asks for sockets in every state, listening ones
    // included.
    query.request.idiag_states = ~0U;
    // Extensions are numbered from 1 but requested by bit from 0, hence the minus one. Without
    // this bit the kernel is not asked for the record `countersOf` looks for.
    query.request.idiag_ext = 1U << (INET_DIAG_INFO - 1);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink, &query, sizeof query, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof query)) {
        return false;
    }
    std::vector<char> buffer(answerBufferBytes);
    for (;;) {
        // One receive returns one datagram holding several messages, and a dump spans as many
        // datagrams as it needs, so the loop runs until the kernel sends NLMSG_DONE.
        const ssize_t received = ::recv(netlink, buffer.data(), buffer.size(), 0);
        if (received < 0 && errno == EINTR) {
            continue;
        }
        if (received <= 0) {
            return false;
        }
        auto remaining = static_cast<unsigned int>(received);
        for (const auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data());
             NLMSG_OK(header, remaining); header = NLMSG_NEXT(header, remaining)) {
            // Reading up to this mark also leaves the netlink socket ready for the next family's
            // request.
            if (header->nlmsg_type == NLMSG_DONE) {
                return true;
            }
            // Sockets already appended stay in `sockets` on this path; the caller drops the list
            // when it sees false.
            if (header->nlmsg_type == NLMSG_ERROR ||
                header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                return false;
            }
            const auto& message = *static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            // What is left of the message after the netlink header and the aligned fixed part. The
            // length check above keeps this subtraction from going below zero.
            const std::size_t attributes =
                header->nlmsg_len - NLMSG_LENGTH(NLMSG_ALIGN(sizeof(inet_diag_msg)));
            // A socket without usable counters is left out, and the dump goes on.
            if (auto counters = countersOf(message, attributes)) {
                sockets.push_back(*counters);
            }
        }
    }
}

} // namespace

std::optional<std::vector<TCPSocketBytes>> tcpSocketBytes() {
    const FileDescriptor netlink(
        ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!netlink) {
        return std::nullopt;
    }
    std::vector<TCPSocketBytes> sockets;
    for (const std::uint8_t family : {std::uint8_t{AF_INET}, std::uint8_t{AF_INET6}}) {
        if (!dumpFamily(netlink.get(), family, sockets)) {
            return std::nullopt;
        }
    }
    return sockets;
}

std::vector<std::uint64_t> socketInodes(pid_t pid, const std::string& procRoot) {
    std::vector<std::uint64_t> inodes;
    const std::string folder = procRoot + "/" + std::to_string(pid) + "/fd";
    const DirectoryStream listing(::opendir(folder.c_str()));
    if (!listing) {
        return inodes;
    }
    constexpr std::string_view prefix = "socket:[";
    std::array<char, 64> target{};
    while (const dirent* record = ::readdir(listing.get())) {
        // Passes over "." and ".."; the other entries are named by descriptor number.
        if (record->d_name[0] == '.') {
            continue;
        }
        const std::string link = folder + "/" + record->d_name;
        const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
        // `readlink` cuts a long target without saying so, so a result that fills the buffer may
        // be incomplete and is skipped. A descriptor closed since the listing fails here and is
        // skipped too.
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
            continue;
        }
        const std::string_view text(target.data(), static_cast<std::size_t>(length));
        if (!text.starts_with(prefix) || !text.ends_with(']')) {
            continue;
        }
        // For "socket:[12345]" the text has 14 characters and the prefix 8, so 14 - 8 - 1 = 5
        // characters remain: "12345".
        if (const auto inode = wholeNumber<std::uint64_t>(
                text.substr(prefix.size(), text.size() - prefix.size() - 1))) {
            inodes.push_back(*inode);
        }
    }
    return inodes;
}

} // namespace orvane::platform
