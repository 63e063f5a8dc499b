#include "OrvaneStorage/SystemHelper/Internal/UnixSocket.hpp"
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"

#include <cerrno>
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

} // namespace

int serve(const std::string& socketPath, const std::string& root, const Authorize& authorize,
          const Stop& stop, const Actions& actions, std::chrono::milliseconds timeout) {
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
        const platform::FileDescriptor connection(
            ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.get() < 0) {
            continue;
        }
        // A silent or stalled peer must not hold the helper from everyone else.
        internal::setTimeouts(connection.get(), timeout);
        answer(connection.get(), root, authorize, actions);
    }
    ::unlink(socketPath.c_str());
    return 0;
}

} // namespace orvane::SystemHelperService
