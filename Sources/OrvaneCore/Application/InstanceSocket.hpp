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

// The socket's path for this process's user and environment. Reads only; makes nothing.
std::filesystem::path path();

// Makes the folder of `socketPath` when it is missing (mode 0700) and checks that it is a
// folder, not a link, owned by this user and closed to everyone else. Throws
// InstanceSocketError when it is not.
void preparePrivateFolder(const std::filesystem::path& socketPath);

// The user id of the process at the other end of a connected local socket; nothing when
// the kernel does not say.
std::optional<uid_t> peerUser(int descriptor);

// Whether a process of this user listens at `socketPath` (a connection is made and closed
// at once, so a listener reads nothing).
bool answers(const std::filesystem::path& socketPath);

} // namespace InstanceSocket

} // namespace orvane
