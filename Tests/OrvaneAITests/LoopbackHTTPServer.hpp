/*
 * Listens on a free loopback port and answers connections one after another on its own thread. For
 * each connection it reads the headers and the body, stores the request under a lock, calls the
 * test's handler and writes the reply that the handler describes. The test's thread reads the port
 * and copies of the stored requests. The destructor wakes the thread through a pipe and joins it,
 * so a reply in progress is finished first.
 */
#pragma once

#include "Platform/AsciiCase.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane::testing {

// A small HTTP/1.1 server on 127.0.0.1 for tests: one request per connection, answered by a
// handler the test sets, every request kept for the test to look at.
class LoopbackHTTPServer {
public:
    struct Request {
        std::string method;
        std::string target;
        // Header names lower-cased; a repeated header keeps its last value.
        std::map<std::string, std::string> headers;
        // Header names in the order they came, as written.
        std::vector<std::string> headerNames;
        std::string body;
    };
    // The defaults describe a complete reply with status 200 and an empty body.
    struct Response {
        int status = 200;
        std::string body;
        // Written before Content-Length and Connection, which the server adds itself.
        std::vector<std::pair<std::string, std::string>> headers = {};
        // Sent as many times after the body, without building it in memory first.
        std::size_t repeatBody = 1;
        // After this many bytes of the body: call `pause` (when set), then close the
        // connection early when `closeEarly`, else send the rest.
        std::size_t pauseAfter = std::string::npos;
        // Called on the server's thread, so while it blocks, no other connection is answered and
        // the destructor waits too.
        std::function<void()> pause = {};
        bool closeEarly = false;
        // No Content-Length: the body ends when the connection closes.
        bool omitLength = false;
    };
    using Handler = std::function<Response(const Request&)>;

    // The handler is called on the server's thread, so state it shares with the test needs its own
    // synchronisation.
    explicit LoopbackHTTPServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, which lets the system choose a free one; getsockname below reads
        // back which one it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on the loopback interface");
        }
        port_ = ntohs(address.sin_port);
        if (::pipe2(wake_, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
        // Started last, because serve() uses the listener and the pipe at once.
        thread_ = std::thread([this] { serve(); });
    }

    ~LoopbackHTTPServer() {
        // serve() polls without a timeout, so this byte is what ends it when no client connects.
        const char byte = 0;
        (void)!::write(wake_[1], &byte, 1);
        // The descriptors may be closed only after the join, since the thread could otherwise poll
        // a closed or reused number.
        thread_.join();
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Returns a copy, so the caller can go through it while the server's thread adds more.
    std::vector<Request> requests() const {
        const std::lock_guard guard(lock_);
        return requests_;
    }

private:
    void serve() {
        while (true) {
            pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            // The pipe is checked before the listener, so a connection waiting at shutdown is not
            // accepted any more.
            if (::poll(watched, 2, -1) < 0 || (watched[1].revents & POLLIN) != 0) {
                return;
            }
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                answer(connection);
                ::close(connection);
            }
        }
    }

    // send may take fewer bytes than offered: if 4 of 10 are taken, the next round starts at
    // offset 4 with 6 left. MSG_NOSIGNAL turns a client that has gone into a false result instead
    // of a SIGPIPE that would end the test process.
    static bool sendAll(int connection, const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t count =
                ::send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (count <= 0) {
                return false;
            }
            sent += static_cast<std::size_t>(count);
        }
        return true;
    }

    void answer(int connection) {
        std::string received;
        char buffer[65536];
        std::size_t headerEnd = std::string::npos;
        // The headers may arrive in several pieces, so the search is repeated until the blank line
        // is there. A client that closes before that leaves no stored request.
        while (headerEnd == std::string::npos) {
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0) {
                return;
            }
            received.append(buffer, static_cast<std::size_t>(count));
            headerEnd = received.find("\r\n\r\n");
        }
        Request request;
        std::size_t lineStart = 0;
        bool firstLine = true;
        // The last header line ends exactly at headerEnd, so the step of 2 past it ends the loop
        // before the blank line is parsed.
        while (lineStart < headerEnd) {
            const std::size_t lineEnd = received.find("\r\n", lineStart);
            const std::string line = received.substr(lineStart, lineEnd - lineStart);
            lineStart = lineEnd + 2;
            if (firstLine) {
                firstLine = false;
                const auto space = line.find(' ');
                request.method = line.substr(0, space);
                // Takes what lies between the first and the last space: in "GET /a HTTP/1.1" these
                // are at 3 and 6, which gives 2 characters from position 4, "/a".
                request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
                continue;
            }
            const auto colon = line.find(':');
            request.headerNames.push_back(line.substr(0, colon));
            const std::string name = platform::asciiLowercased(request.headerNames.back());
            std::string value = line.substr(colon + 1);
            // For a value of nothing but spaces the search gives npos, and erase then empties the
            // string.
            value.erase(0, value.find_first_not_of(' '));
            request.headers[name] = value;
        }
        const std::size_t length = request.headers.count("content-length")
                                       ? std::stoul(request.headers["content-length"])
                                       : 0;
        // The last recv may have brought part of the body along with the headers. The 4 skips the
        // blank line's two CRLF pairs.
        request.body = received.substr(headerEnd + 4);
        while (request.body.size() < length) {
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0) {
                return;
            }
            request.body.append(buffer, static_cast<std::size_t>(count));
        }
        {
            // The lock is released before the handler runs, so the handler may call requests() and
            // will find the current request there.
            const std::lock_guard guard(lock_);
            requests_.push_back(request);
        }
        const Response response = handler_(request);
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Scripted\r\n";
        for (const auto& [name, value] : response.headers) {
            head += name + ": " + value + "\r\n";
        }
        if (!response.omitLength) {
            head +=
                "Content-Length: " + std::to_string(response.body.size() * response.repeatBody) +
                "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        if (!sendAll(connection, head)) {
            return;
        }
        if (response.pauseAfter != std::string::npos) {
            // Clamped so that substr stays in range: a pause after 10 bytes of a 4-byte body sends
            // all 4 and leaves an empty rest.
            const std::size_t first = std::min(response.pauseAfter, response.body.size());
            if (!sendAll(connection, response.body.substr(0, first))) {
                return;
            }
            if (response.pause) {
                response.pause();
            }
            // The headers are already out, so on an early close a client that was given a
            // Content-Length sees fewer bytes than announced.
            if (!response.closeEarly) {
                sendAll(connection, response.body.substr(first));
            }
            return;
        }
        // Sends the same string again for each copy, which keeps memory at the size of one, and
        // stops once the client has gone.
        for (std::size_t copy = 0; copy < response.repeatBody; ++copy) {
            if (!sendAll(connection, response.body)) {
                return;
            }
        }
    }

    Handler handler_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    // Guards `requests_`, and is mutable because the const requests() locks it.
    mutable std::mutex lock_;
    std::vector<Request> requests_;
    std::thread thread_;
};

} // namespace orvane::testing
