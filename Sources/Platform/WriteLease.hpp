#pragma once

namespace orvane::platform {

// A write lease on an open file (fcntl F_SETLEASE): the kernel grants it only while no other
// descriptor or mapping, of any process or user, holds the file open, and breaks it as soon as
// anyone opens the file, blocking that open until the lease goes. So while a lease is held and
// unbroken, nobody else can read or write the file. Its holder learns of a break by asking;
// the break's signal is one ignored by default (SIGURG), never the SIGIO that would end the
// process. Released when destroyed.
class WriteLease {
public:
    enum class State {
        held,
        // Another descriptor or mapping holds the file open.
        fileInUse,
        // The file system or the system gives no leases, or the file is another user's.
        unavailable,
    };

    // Tries to take the lease on `fd`, which must stay open while this lives.
    explicit WriteLease(int fd) noexcept;
    WriteLease(const WriteLease&) = delete;
    WriteLease& operator=(const WriteLease&) = delete;
    ~WriteLease();

    State state() const noexcept { return state_; }
    // The errno of a lease not held.
    int error() const noexcept { return error_; }
    // Whether the lease is held and nobody has opened the file since it was taken.
    bool unbroken() const noexcept;

private:
    int fd_;
    State state_ = State::unavailable;
    int error_ = 0;
};

} // namespace orvane::platform
