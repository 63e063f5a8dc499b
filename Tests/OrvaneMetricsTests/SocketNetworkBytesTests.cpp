#include "OrvaneMetrics/ProcessSampler/SocketNetworkBytes.hpp"

#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane {
namespace {

using platform::TCPSocketBytes;

// Readings over sockets and processes the test gives, changed between readings.
struct FixtureSources {
    std::optional<std::vector<TCPSocketBytes>> sockets;
    std::map<std::int32_t, std::vector<std::uint64_t>> held;

    SocketNetworkBytes::Sources sources() {
        return {[this] { return sockets; },
                [this] {
                    std::vector<std::int32_t> pids;
                    for (const auto& [pid, inodes] : held) {
                        pids.push_back(pid);
                    }
                    return pids;
                },
                [this](std::int32_t pid) { return held[pid]; }};
    }
};

TEST(SocketNetworkBytes, CountsWhatEachConnectionMovedAndNeverGoesBack) {
    FixtureSources fixture;
    SocketNetworkBytes counter(fixture.sources());
    // Process 10 holds two connections, 20 shares one of them and holds a third; 30 holds
    // a socket the kernel does not list (UDP, a local socket).
    fixture.held = {{10, {1, 2}}, {20, {2, 3}}, {30, {99}}};
    fixture.sockets = std::vector<TCPSocketBytes>{{1, 100, 10}, {2, 50, 5}, {3, 7, 70}};
    EXPECT_EQ(counter.read(), (NetworkBytesByPID{{10, {150, 15}}, {20, {7, 70}}}));

    // Connection 1 moves on, connection 3 closes; 20's total stays.
    fixture.sockets = std::vector<TCPSocketBytes>{{1, 300, 40}, {2, 50, 5}};
    fixture.held = {{10, {1, 2}}, {20, {2}}, {30, {99}}};
    EXPECT_EQ(counter.read(), (NetworkBytesByPID{{10, {350, 45}}, {20, {7, 70}}}));

    // An inode reused by a new connection counts from its start; a process gone is dropped.
    fixture.sockets = std::vector<TCPSocketBytes>{{1, 20, 2}};
    fixture.held = {{10, {1}}};
    EXPECT_EQ(counter.read(), (NetworkBytesByPID{{10, {370, 47}}}));

    // Unreadable diagnostics are no reading at all, not a reading of nothing.
    fixture.sockets = std::nullopt;
    EXPECT_EQ(counter.read(), std::nullopt);
}

// A child process with a TCP connection to a server of this test: the bytes it sent and
// received are its own in the reading.
TEST(SocketNetworkBytes, AChildsConnectionToALocalServerCountsForThatChild) {
    if (!platform::tcpSocketBytes()) {
        GTEST_SKIP() << "the kernel's socket diagnostics cannot be read here";
    }
    constexpr std::size_t sent = 200'000;
    constexpr std::size_t answered = 30'000;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    int done[2];
    ASSERT_EQ(::pipe(done), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Sends its share, reads the answer, tells the test and waits to be ended.
        const int connection = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(1);
        }
        static char buffer[sent];
        for (std::size_t written = 0; written < sent;) {
            const ssize_t count = ::write(connection, buffer + written, sent - written);
            if (count <= 0) {
                ::_exit(2);
            }
            written += static_cast<std::size_t>(count);
        }
        for (std::size_t read = 0; read < answered;) {
            const ssize_t count = ::read(connection, buffer, sizeof buffer);
            if (count <= 0) {
                ::_exit(3);
            }
            read += static_cast<std::size_t>(count);
        }
        const char byte = 1;
        (void)!::write(done[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(done[1]);
    const int accepted = ::accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    std::vector<char> buffer(sent);
    for (std::size_t read = 0; read < sent;) {
        const ssize_t count = ::read(accepted, buffer.data(), buffer.size());
        ASSERT_GT(count, 0);
        read += static_cast<std::size_t>(count);
    }
    ASSERT_EQ(::write(accepted, buffer.data(), answered), static_cast<ssize_t>(answered));
    char byte = 0;
    const bool exchanged = ::read(done[0], &byte, 1) == 1;

    const auto reading = SocketNetworkBytes().read();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(done[0]);
    ::close(accepted);
    ::close(server);
    ASSERT_TRUE(exchanged) << "the child did not finish its exchange";
    ASSERT_TRUE(reading);
    const auto found = reading->find(child);
    ASSERT_NE(found, reading->end()) << "no bytes for the child";
    EXPECT_EQ(found->second, (NetworkBytes{answered, sent}));
}

} // namespace
} // namespace orvane
