#pragma once
// A child of the test's own that runs `program` (a copy of sleep, so that the process list
// shows it by the copy's name) for ten minutes with `heldFile` open and `folder` as its
// working folder; killed and reaped at the end of the scope. It exists only once /proc shows
// the new program, so a test reads the child as it runs, never the copy of the test before
// exec.

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::testing {

class FileHoldingChild {
public:
    FileHoldingChild(const std::string& program, const std::string& heldFile,
                     const std::string& folder = "/") {
        int ready[2];
        if (::pipe(ready) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::fcntl(ready[1], F_SETFD, FD_CLOEXEC);
            // Without close-on-exec, so that the program holds it.
            const int held = heldFile.empty() ? 0 : ::open(heldFile.c_str(), O_RDONLY);
            if (held >= 0 && ::chdir(folder.c_str()) == 0) {
                ::execl(program.c_str(), program.c_str(), "600", static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
        ::close(ready[1]);
        // The write end closes on exec (or exit).
        char byte;
        while (::read(ready[0], &byte, 1) > 0) {
        }
        ::close(ready[0]);
    }
    ~FileHoldingChild() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    FileHoldingChild(const FileHoldingChild&) = delete;
    FileHoldingChild& operator=(const FileHoldingChild&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

} // namespace orvane::testing
