#pragma once

#include "Platform/FileDescriptor.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>

namespace orvane::SystemHelperService::internal {

// The socket address of `path`, or nothing when it has more than 103 bytes (the other
// platform's path field holds 104 with the terminating zero, and both ends agree on it).
std::optional<sockaddr_un> socketAddress(std::string_view path);

// Bounds every later receive and send (and, for a Unix socket, connect); zero: none.
void setTimeouts(int descriptor, std::chrono::milliseconds timeout);

// The peer's effective user id.
std::optional<uid_t> peerUser(int descriptor);

// Writes all of `bytes` unless the peer is gone or a write times out; never raises SIGPIPE.
void sendAll(int descriptor, std::string_view bytes);

} // namespace orvane::SystemHelperService::internal
