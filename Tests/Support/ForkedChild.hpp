#pragma once
// A child process of the test's own, forked to run a body that ends in exec or _exit; killed
// and reaped at the end of the scope while it still runs, so that no test leaves one behind.

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace orvane::testing {

class ForkedChild {
public:
    // Runs `body` in the child; should it return, the child ends with 127.
    explicit ForkedChild(const std::function<void()>& body) {
        pid_ = ::fork();
        if (pid_ < 0) {
            throw std::runtime_error("fork");
        }
        if (pid_ == 0) {
            body();
            ::_exit(127);
        }
    }
    ~ForkedChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ForkedChild(ForkedChild&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    ForkedChild& operator=(ForkedChild&&) = delete;
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    pid_t pid() const { return pid_; }

    // Waits for it to end and returns whether it exited with 0; the end of the scope leaves
    // it alone after this.
    bool endedWell() {
        int status = 0;
        const bool ended = ::waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // A child running `program` with the one argument `argument`, once `prepare` (run in the
    // child before exec) succeeded. It is returned only once /proc shows the new program, so
    // a test reads the child as it runs, never the copy of the test before exec.
    static ForkedChild running(const std::string& program, const std::string& argument,
                               const std::function<bool()>& prepare) {
        int ready[2];
        if (::pipe(ready) != 0) {
            throw std::runtime_error("pipe");
        }
        ForkedChild child([&] {
            ::close(ready[0]);
            ::fcntl(ready[1], F_SETFD, FD_CLOEXEC);
            if (prepare()) {
                ::execl(program.c_str(), program.c_str(), argument.c_str(),
                        static_cast<char*>(nullptr));
            }
        });
        ::close(ready[1]);
        // The write end closes on exec (or exit).
        char byte;
        while (::read(ready[0], &byte, 1) > 0) {
        }
        ::close(ready[0]);
        return child;
    }

private:
    pid_t pid_ = -1;
};

} // namespace orvane::testing
