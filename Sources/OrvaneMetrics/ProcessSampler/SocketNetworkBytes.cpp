/*
 * Turns the kernel's per-socket TCP counters into cumulative byte totals per process. A reading
 * joins two views by inode: the sockets with their counters, and the inodes that running processes
 * hold. What a socket moved since the last reading is added to its holder's earlier total, so
 * lastSeen_ and totals_ carry over from one read() to the next and are replaced together at its
 * end.
 */
#include "OrvaneMetrics/ProcessSampler/SocketNetworkBytes.hpp"

#include "Platform/ProcessDescriptorReader.hpp"

#include <unordered_map>

namespace orvane {

namespace {

// What a counter moved since `before`; a counter that went back belongs to a new socket
// that reuses the inode and counts whole.
std::uint64_t movedSince(std::uint64_t now, std::uint64_t before) {
    return now >= before ? now - before : now;
}

} // namespace

SocketNetworkBytes::SocketNetworkBytes()
    : sources_{[] { return platform::tcpSocketBytes(); },
               [] {
                   std::vector<std::int32_t> pids;
                   for (const pid_t pid : platform::ProcessDescriptorReader().processIDs()) {
                       pids.push_back(static_cast<std::int32_t>(pid));
                   }
                   return pids;
               },
               [](std::int32_t pid) { return platform::socketInodes(pid); }} {}

bool SocketNetworkBytes::isAvailable() {
    return platform::tcpSocketBytes().has_value();
}

std::optional<NetworkBytesByPID> SocketNetworkBytes::read() {
    const auto sockets = sources_.sockets();
    // Leaving before any state changes keeps the old baseline, so the next successful reading also
    // covers the time of this one.
    if (!sockets) {
        return std::nullopt;
    }
    std::unordered_map<std::uint64_t, std::int32_t> holders;
    const std::vector<std::int32_t> running = sources_.processIDs();
    for (const std::int32_t pid : running) {
        for (const std::uint64_t inode : sources_.socketsOf(pid)) {
            holders.try_emplace(inode, pid);
        }
    }
    std::map<std::uint64_t, platform::TCPSocketBytes> seen;
    NetworkBytesByPID totals;
    for (const auto& socket : *sockets) {
        // Recorded even without a known holder, so that a process found holding it later is
        // charged only with what moved since the previous reading.
        seen[socket.inode] = socket;
        const auto holder = holders.find(socket.inode);
        if (holder == holders.end()) {
            continue;
        }
        // A socket without an earlier reading counts whole; one that went from 1000 to 1500 bytes
        // adds 500.
        NetworkBytes moved{socket.received, socket.acknowledged};
        if (const auto before = lastSeen_.find(socket.inode); before != lastSeen_.end()) {
            moved = {movedSince(socket.received, before->second.received),
                     movedSince(socket.acknowledged, before->second.acknowledged)};
        }
        auto& total = totals.try_emplace(holder->second, NetworkBytes{}).first->second;
        total.rx += moved.rx;
        total.tx += moved.tx;
    }
    // Processes keep their totals while they live, so that counts only grow.
    NetworkBytesByPID next;
    // Starting from the running processes drops the totals of those that have ended.
    for (const std::int32_t pid : running) {
        if (const auto previous = totals_.find(pid); previous != totals_.end()) {
            next.try_emplace(pid, previous->second);
        }
    }
    for (const auto& [pid, moved] : totals) {
        auto& total = next.try_emplace(pid, NetworkBytes{}).first->second;
        total.rx += moved.rx;
        total.tx += moved.tx;
    }
    lastSeen_ = std::move(seen);
    totals_ = next;
    return next;
}

} // namespace orvane
