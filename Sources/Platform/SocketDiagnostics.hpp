#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::platform {

// The byte counters the kernel keeps for one TCP connection.
struct TCPSocketBytes {
    // The socket's inode, as "socket:[<inode>]" descriptor links name it.
    std::uint64_t inode = 0;
    // Bytes received, and bytes sent that the peer acknowledged (without the SYN; a FIN
    // the peer acknowledged counts as one byte).
    std::uint64_t received = 0;
    std::uint64_t acknowledged = 0;

    friend bool operator==(const TCPSocketBytes&, const TCPSocketBytes&) = default;
};

// Every TCP socket of IPv4 and IPv6 the kernel's socket diagnostics (NETLINK_SOCK_DIAG) list,
// with its counters. Nothing when they cannot be read: no netlink socket, a kernel without
// the diagnostics, a refused or malformed answer. Other protocols (UDP, QUIC over UDP, raw
// and local sockets) keep no such counters and are not listed.
std::optional<std::vector<TCPSocketBytes>> tcpSocketBytes();

// The inodes of the sockets process `pid` holds descriptors of, read from its descriptor
// links under `procRoot`; empty for a process that ended or whose descriptors this process
// may not read.
std::vector<std::uint64_t> socketInodes(pid_t pid, const std::string& procRoot = "/proc");

} // namespace orvane::platform
