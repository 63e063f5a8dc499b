#pragma once
// Where the desktop application listens for the requests of later starts, and who may be
// trusted there. The socket lies in a folder only the user can enter: the runtime folder
// ($XDG_RUNTIME_DIR) when it is the user's own and private, else "kestrin-app-<uid>" in the
// temporary folder, made and checked the same way, so that no other user can bind the name
// first and receive what a start hands on.

#include "OrvaneCore/Error.hpp"

#include <filesystem>
#include <optional>
#include <sys/types.h>

namespace orvane {

// The one failure: the private folder cannot be made or is not private. The message is the
// sentence the user sees.
class InstanceSocketError : public Error {
public:
    using Error::Error;
};

namespace InstanceSocket {

inline constexpr const char* fileName = "kestrin-app.socket";

// The socket's path for this process's user and environment: in the runtime folder, else
// in "kestrin-app-<uid>" of the temporary folder, unless something not of this user's own
// stands there and an earlier start recorded a private folder of its own (below). Reads
// only; makes nothing.
std::filesystem::path path();

// Makes the folder of `socketPath` when it is missing (mode 0700) and answers the socket
// path to listen at: `socketPath` when its folder is a folder, not a link, owned by this
// user and closed to everyone else. When another user planted something in its place, a
// folder with an unpredictable name is made beside it instead and recorded in the data
// folder for later starts, and the answer lies in it. Throws InstanceSocketError when no
// private folder can be had.
std::filesystem::path preparePrivateFolder(const std::filesystem::path& socketPath);

// The user id of the process at the other end of a connected local socket; nothing when
// the kernel does not say.
std::optional<uid_t> peerUser(int descriptor);

// Whether a process of this user listens at `socketPath` (a connection is made and closed
// at once, so a listener reads nothing).
bool answers(const std::filesystem::path& socketPath);

} // namespace InstanceSocket

} // namespace orvane
