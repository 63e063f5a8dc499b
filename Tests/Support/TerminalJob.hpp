#pragma once

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace orvane::testing {

// A "sleep" in a session of its own. With a terminal it is the foreground job of a fresh
// pseudo-terminal, as a program a user runs in a terminal window is; without one it has
// no controlling terminal at all. Killed and reaped at the end of the scope.
class TerminalJob {
public:
    explicit TerminalJob(bool onTerminal) {
        if (onTerminal) {
            terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0) {
                throw std::runtime_error("no pseudo-terminal");
            }
            terminalName_ = ::ptsname(terminal_);
        }
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            ::setsid();
            if (onTerminal) {
                const int follower = ::open(terminalName_.c_str(), O_RDWR);
                if (follower < 0 || ::ioctl(follower, TIOCSCTTY, 0) != 0 ||
                    ::tcsetpgrp(follower, ::getpgrp()) != 0) {
                    ::_exit(126);
                }
            }
            const char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        char byte = 0;
        const bool started = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (!started) {
            throw std::runtime_error("the terminal job did not start");
        }
        // The exec has happened once the name is the program's.
        for (int wait = 0; wait < 1000 && command() != "sleep"; ++wait) {
            ::usleep(1000);
        }
    }
    ~TerminalJob() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (terminal_ >= 0) {
            ::close(terminal_);
        }
    }
    TerminalJob(const TerminalJob&) = delete;
    TerminalJob& operator=(const TerminalJob&) = delete;

    pid_t pid() const { return pid_; }

private:
    std::string command() const {
        char buffer[64] = {};
        const std::string path = "/proc/" + std::to_string(pid_) + "/comm";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return {};
        }
        const auto got = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        std::string name(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
        while (!name.empty() && name.back() == '\n') {
            name.pop_back();
        }
        return name;
    }

    int terminal_ = -1;
    std::string terminalName_;
    pid_t pid_ = -1;
};

} // namespace orvane::testing
