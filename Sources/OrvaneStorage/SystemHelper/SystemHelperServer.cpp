#include "OrvaneStorage/SystemHelper/Internal/UnixSocket.hpp"
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"
#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"
#include "Platform/ThreadName.hpp"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane::SystemHelperService {
namespace {

using Clock = std::chrono::steady_clock;

// Connections served at once; beyond them accepted ones wait in a short queue.
constexpr std::size_t workerCount = 4;
constexpr std::size_t waitingLimit = 16;

// Milliseconds left until `deadline` for poll, never negative.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 60'000)) : 0;
}

// Waits until `descriptor` is ready for `events` or `deadline` passes; false then.
bool readyBefore(int descriptor, short events, Clock::time_point deadline) {
    while (true) {
        pollfd waiting{descriptor, events, 0};
        const int left = millisecondsUntil(deadline);
        const int ready = ::poll(&waiting, 1, left);
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0 && left > 0 && Clock::now() < deadline) {
            continue;
        }
        return false;
    }
}

// The request bytes of one connection: up to a newline, the peer's end, the limit, or the
// deadline, which bounds the whole request however slowly the peer trickles it in.
std::string readRequest(int descriptor, Clock::time_point deadline) {
    std::string buffer;
    char piece[requestReadPiece];
    while (buffer.size() < requestLimit && readyBefore(descriptor, POLLIN, deadline)) {
        const ssize_t count = ::recv(descriptor, piece, sizeof piece, MSG_DONTWAIT);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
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

// Writes the answer unless the peer is gone or stops reading until `deadline`.
void sendBefore(int descriptor, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty() && readyBefore(descriptor, POLLOUT, deadline)) {
        const ssize_t count =
            ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

// Discards what the peer already sent, without waiting for more, once the answer is out:
// closing with unread bytes would make the peer's read fail instead of ending. Bytes still
// to come may cost the peer that clean end, never the helper its time.
void closeAfterAnswer(int descriptor) {
    ::shutdown(descriptor, SHUT_WR);
    char piece[requestReadPiece];
    std::size_t discarded = 0;
    while (discarded < requestLimit) {
        const ssize_t count = ::recv(descriptor, piece, sizeof piece, MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        discarded += static_cast<std::size_t>(count);
    }
}

// Carries out requests for the workers. Every command but "ping" and "drive-health" runs
// alone, since they change or walk the same system areas; those two change nothing and answer
// whatever else runs.
class RequestHandler {
public:
    RequestHandler(const std::string& root, const Actions& actions)
        : root_(root), actions_(actions) {}

    // The answer to `bytes`, sent by the user `requester`.
    Response answer(const std::string& bytes, uid_t requester) {
        const auto request = bytes.empty() ? std::nullopt : decodeRequest(bytes);
        if (!request) {
            return Response::failure(std::string(Text::unreadableRequest));
        }
        if (request->cmd == "ping" || request->cmd == "drive-health") {
            return handle(*request, root_, requester, actions_);
        }
        const std::lock_guard alone(mutex_);
        return handle(*request, root_, requester, actions_);
    }

private:
    const std::string& root_;
    const Actions& actions_;
    std::mutex mutex_;
};

// An accepted connection and the user at its other end.
struct Connection {
    platform::FileDescriptor descriptor;
    uid_t peer = 0;
};

// A few threads that serve accepted connections from a bounded queue, so that one slow
// peer holds one worker for at most its deadline and never the others. The destructor
// serves what is queued, then joins.
class ConnectionWorkers {
public:
    ConnectionWorkers(RequestHandler& handler, std::chrono::milliseconds timeout)
        : handler_(handler), timeout_(timeout) {
        for (std::size_t index = 0; index < workerCount; ++index) {
            threads_.emplace_back([this] { work(); });
        }
    }
    ~ConnectionWorkers() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (auto& thread : threads_) {
            thread.join();
        }
    }
    ConnectionWorkers(const ConnectionWorkers&) = delete;
    ConnectionWorkers& operator=(const ConnectionWorkers&) = delete;

    // Queues a connection; waits while the queue is full.
    void add(Connection connection) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return waiting_.size() < waitingLimit; });
        waiting_.push_back(std::move(connection));
        ready_.notify_one();
    }

private:
    void work() {
        platform::setCurrentThreadName("orvane.helper");
        while (true) {
            Connection connection;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !waiting_.empty() || stopping_; });
                if (waiting_.empty()) {
                    return;
                }
                connection = std::move(waiting_.front());
                waiting_.pop_front();
                room_.notify_one();
            }
            serveOne(connection.descriptor.get(), connection.peer);
        }
    }

    void serveOne(int descriptor, uid_t peer) {
        const std::string bytes = readRequest(descriptor, Clock::now() + timeout_);
        const Response response = handler_.answer(bytes, peer);
        sendBefore(descriptor, encode(response) + "\n", Clock::now() + timeout_);
        closeAfterAnswer(descriptor);
    }

    RequestHandler& handler_;
    const std::chrono::milliseconds timeout_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<Connection> waiting_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The peer's user when it may use the helper; a refused one is answered at once and let go,
// on the accepting thread, without reading anything from it.
std::optional<uid_t> admitted(int descriptor, const Authorize& authorize) {
    const auto peer = internal::peerUser(descriptor);
    if (peer && authorize(*peer)) {
        return peer;
    }
    // The answer fits into the empty socket buffer, so this never waits.
    sendBefore(descriptor, encode(Response::failure(std::string(Text::notAdministrator))) + "\n",
               Clock::now());
    closeAfterAnswer(descriptor);
    return std::nullopt;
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
    // A helper killed between a move and its manifest entry left a planned record behind.
    SystemData::recoverInterrupted(root, quarantineRoot());
    {
        RequestHandler handler(root, actions);
        ConnectionWorkers workers(handler, timeout);
        while (!stop()) {
            if (stopDescriptor >= 0 && !connectionBeforeStop(listener.get(), stopDescriptor)) {
                break;
            }
            platform::FileDescriptor connection(
                ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (connection.get() < 0) {
                continue;
            }
            const auto peer = admitted(connection.get(), authorize);
            if (!peer) {
                continue;
            }
            workers.add(Connection{std::move(connection), *peer});
        }
    }
    ::unlink(socketPath.c_str());
    return 0;
}

} // namespace orvane::SystemHelperService
