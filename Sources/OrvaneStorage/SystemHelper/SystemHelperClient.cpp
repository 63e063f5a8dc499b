/*
 * Sends one request to the helper over its Unix socket and reads one response. Every public call
 * goes through send into exchange, which opens a new connection each time; failures to connect,
 * send or decode come back as an empty result, not as an exception. The overloads without a socket
 * path use the real socket and insist on a server running as root.
 */
#include "OrvaneStorage/SystemHelper/Internal/UnixSocket.hpp"
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"

#include <cerrno>
#include <exception>
#include <unistd.h>

namespace orvane::SystemHelperService {
namespace {

constexpr int pingTimeoutSeconds = 3;
constexpr std::size_t responseReadPiece = 65'536;

std::optional<Response> exchange(const Request& request, const std::string& socketPath,
                                 int timeoutSeconds, bool requireRootServer) {
    const auto address = internal::socketAddress(socketPath);
    if (!address) {
        return std::nullopt;
    }
    const platform::FileDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connection.get() < 0) {
        return std::nullopt;
    }
    // Must come before connect, which these limits bound as well. They apply to each wait, not to
    // the exchange as a whole.
    internal::setTimeouts(connection.get(), std::chrono::seconds(timeoutSeconds));
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&*address),
                  sizeof *address) != 0) {
        return std::nullopt;
    }
    // Only root may own the real socket's listener; anyone else is an impostor.
    if (requireRootServer && internal::peerUser(connection.get()) != uid_t{0}) {
        return std::nullopt;
    }
    internal::sendAll(connection.get(), encode(request) + "\n");
    std::string received;
    char piece[responseReadPiece];
    // The end of the response is the server closing the connection, so pieces are gathered until
    // recv returns 0. A signal that interrupts the wait only repeats the call.
    while (true) {
        const ssize_t count = ::recv(connection.get(), piece, sizeof piece, 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            // A time-out leaves the response cut short.
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        received.append(piece, static_cast<std::size_t>(count));
    }
    // A connection closed without a single byte is no response, so it never reaches the decoder.
    return received.empty() ? std::nullopt : decodeResponse(received);
}

} // namespace

std::optional<Response> send(const Request& request, const std::string& socketPath,
                             int timeoutSeconds, bool requireRootServer) {
    try {
        return exchange(request, socketPath, timeoutSeconds, requireRootServer);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Response> send(const Request& request, int timeoutSeconds) {
    return send(request, socketPath(), timeoutSeconds, true);
}

std::optional<int> installedVersion(const std::string& socketPath, bool requireRootServer) {
    const auto response =
        send(Request{.cmd = "ping"}, socketPath, pingTimeoutSeconds, requireRootServer);
    if (!response || !response->ok) {
        return std::nullopt;
    }
    // A helper that answers ping without naming a version counts as version 1.
    return response->version.value_or(1);
}

std::optional<int> installedVersion() {
    return installedVersion(socketPath(), true);
}

// Three results are kept apart: nothing when no helper answered, an answer with the report when it
// succeeded, and an answer without one when it refused.
std::optional<DriveHealthAnswer> askDriveHealth(const std::string& socketPath,
                                                bool requireRootServer) {
    auto response = send(Request{.cmd = "drive-health"}, socketPath, driveHealthTimeoutSeconds,
                         requireRootServer);
    if (!response) {
        return std::nullopt;
    }
    if (response->ok) {
        return DriveHealthAnswer{std::move(response->driveHealth), false};
    }
    // The flag rests on comparing the error text, so helper and client must share the exact
    // wording of notAdministrator.
    return DriveHealthAnswer{std::nullopt, response->error == Text::notAdministrator};
}

std::optional<DriveHealthAnswer> askDriveHealth() {
    return askDriveHealth(socketPath(), true);
}

bool isInstalled() {
    return installedVersion().has_value();
}

} // namespace orvane::SystemHelperService
