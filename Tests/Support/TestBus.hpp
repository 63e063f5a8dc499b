#pragma once

#include "Platform/ChildProcess.hpp"
#include "Support/TestBusConfiguration.hpp"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane::testing {

// A message bus of the test's own, standing in for the session or the system bus: a
// dbus-daemon child with the permissive test policy and no service folders
// (TestBusConfiguration), listening on the socket `socket`, its configuration written into
// `configurationFolder`. Nothing a test puts on it reaches the user's real desktop, and none
// of the system's services is ever started on it. Ended when the object goes.
class TestBus {
public:
    TestBus(const std::filesystem::path& socket, const std::filesystem::path& configurationFolder)
        : socket_(socket), address_("unix:path=" + socket.string()) {
        platform::LaunchOptions options;
        options.standardOutput = platform::Redirection::nullDevice();
        options.standardError = platform::Redirection::nullDevice();
        const auto configuration = writeTestBusConfiguration(configurationFolder, address_);
        daemon_.emplace("/usr/bin/dbus-daemon",
                        std::vector<std::string>{"--nofork", "--nopidfile",
                                                 "--config-file=" + configuration.string()},
                        options);
        listening_ = waitUntilListening();
    }

    // The same with the socket and the configuration in `folder`, which outlives the bus.
    explicit TestBus(const std::filesystem::path& folder) : TestBus(folder / "bus", folder) {}

    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;

    // "unix:path=…", for DBUS_SESSION_BUS_ADDRESS or DBUS_SYSTEM_BUS_ADDRESS.
    const std::string& address() const { return address_; }
    // False when the daemon never came to listen; the test should then stop.
    bool listening() const { return listening_; }

private:
    // The socket exists from the daemon's bind, a moment before it listens: a connection
    // that is accepted is the only sure sign. Bounded, so a daemon that never listens fails
    // the test instead of hanging it.
    bool waitUntilListening() {
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        const std::string path = socket_.string();
        if (path.size() >= sizeof(where.sun_path)) {
            return false;
        }
        std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
        for (int attempt = 0; attempt < 500; ++attempt) {
            const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const bool accepted =
                probe >= 0 &&
                ::connect(probe, reinterpret_cast<const sockaddr*>(&where), sizeof(where)) == 0;
            if (probe >= 0) {
                ::close(probe);
            }
            if (accepted) {
                return true;
            }
            if (!daemon_->isRunning()) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::filesystem::path socket_;
    std::string address_;
    std::optional<platform::ChildProcess> daemon_;
    bool listening_ = false;
};

} // namespace orvane::testing
