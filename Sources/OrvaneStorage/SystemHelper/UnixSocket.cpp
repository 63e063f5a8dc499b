/*
 * Holds the low-level socket steps: building an address, bounding blocking calls, identifying the
 * peer and sending a whole buffer. Failures surface as an empty optional or not at all, never as
 * an exception.
 */
#include "OrvaneStorage/SystemHelper/Internal/UnixSocket.hpp"

#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"

#include <cerrno>
#include <cstring>
#include <sys/time.h>

namespace orvane::SystemHelperService::internal {

std::optional<sockaddr_un> socketAddress(std::string_view path) {
    // An embedded NUL would cut the path short wherever it is read as a C string. The length limit
    // leaves zero bytes after the copied path, which terminate it.
    if (path.size() > socketPathLimit || path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

void setTimeouts(int descriptor, std::chrono::milliseconds timeout) {
    // Splits the time because tv_usec must stay below one million: 1500 ms becomes 1 s and 500,000
    // µs. A zero timeout means blocking without limit.
    const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    const timeval value{static_cast<time_t>(micro / 1'000'000),
                        static_cast<suseconds_t>(micro % 1'000'000)};
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

std::optional<uid_t> peerUser(int descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials) {
        return std::nullopt;
    }
    return credentials.uid;
}

void sendAll(int descriptor, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // One send may take only part of the bytes, hence the offset. MSG_NOSIGNAL makes a closed
        // peer an error return instead of a SIGPIPE.
        const ssize_t count =
            ::send(descriptor, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        written += static_cast<std::size_t>(count);
    }
}

} // namespace orvane::SystemHelperService::internal
