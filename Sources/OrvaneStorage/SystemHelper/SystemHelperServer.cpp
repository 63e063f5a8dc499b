#include "OrvaneStorage/SystemHelper/Internal/UnixSocket.hpp"
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"

#include <cerrno>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::SystemHelperService {
namespace {

// The request bytes of one connection: up to a newline, the peer's end, or the limit.
std::string readRequest(int descriptor) {
    std::string buffer;
    char piece[requestReadPiece];
    while (buffer.size() < requestLimit) {
        const ssize_t count = ::recv(descriptor, piece, sizeof piece, 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        const std::string_view fresh(piece, static_cast<std::size_t>(count));
        buffer.append(fresh);
        if (fresh.find('\n') != std::string_view::npos) {
            break;
        }
    }
    return buffer;
}

// Discards what the peer still sends, for at most `timeout`, once the answer is out: closing
// a local socket with unread bytes resets the peer's side, and the peer would lose the answer
// that waits in its buffer. Nothing of it is looked at.
void drainBeforeClose(int descriptor, std::chrono::milliseconds timeout) {
    ::shutdown(descriptor, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t discarded = 0;
    char piece[requestReadPiece];
    while (discarded < requestLimit) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiting{descriptor, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
            return;
        }
        const ssize_t count = ::recv(descriptor, piece, sizeof piece, MSG_DONTWAIT);
        if (count <= 0) {
            return;
        }
        discarded += static_cast<std::size_t>(count);
    }
}

void answer(int descriptor, const std::string& root, const Authorize& authorize,
            const Actions& actions) {
    Response response;
    const auto peer = internal::peerUser(descriptor);
    if (!peer || !authorize(*peer)) {
        response = Response::failure(std::string(Text::notAdministrator));
    } else {
        const std::string bytes = readRequest(descriptor);
        const auto request = bytes.empty() ? std::nullopt : decodeRequest(bytes);
        response = request ? handle(*request, root, actions)
                           : Response::failure(std::string(Text::unreadableRequest));
    }
    internal::sendAll(descriptor, encode(response) + "\n");
}

// Waits for a connection or a stop; true when a connection waits to be accepted. A request
// being answered is always finished first, since the stop is looked at only here.
bool connectionBeforeStop(int listener, int stopDescriptor) {
    pollfd watched[2] = {{listener, POLLIN, 0}, {stopDescriptor, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        return watched[1].revents == 0;
    }
}

} // namespace

int serve(const std::string& socketPath, const std::string& root, const Authorize& authorize,
          const Stop& stop, const Actions& actions, std::chrono::milliseconds timeout,
          int stopDescriptor) {
    const auto address = internal::socketAddress(socketPath);
    if (!address) {
        return 71;
    }
    ::unlink(socketPath.c_str());
    const platform::FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0 ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) !=
            0 ||
        ::listen(listener.get(), 8) != 0) {
        return 71;
    }
    // Anyone may connect; who may use the helper is decided per connection.
    ::chmod(socketPath.c_str(), 0666);
    while (!stop()) {
        if (stopDescriptor >= 0 && !connectionBeforeStop(listener.get(), stopDescriptor)) {
            break;
        }
        const platform::FileDescriptor connection(
            ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.get() < 0) {
            continue;
        }
        // A silent or stalled peer must not hold the helper from everyone else.
        internal::setTimeouts(connection.get(), timeout);
        answer(connection.get(), root, authorize, actions);
        drainBeforeClose(connection.get(), timeout);
    }
    ::unlink(socketPath.c_str());
    return 0;
}

} // namespace orvane::SystemHelperService
