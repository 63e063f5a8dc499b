#pragma once
// A child of the test's own that sleeps a minute in `folder`, running the program at
// `program`; killed and reaped at the end of the scope. It exists only once /proc shows the
// new program, so a test reads the child as it runs, never the copy of the test before exec.

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::testing {

class SleepingChild {
public:
    SleepingChild(const std::string& program, const std::string& folder) {
        int ready[2];
        if (::pipe(ready) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::fcntl(ready[1], F_SETFD, FD_CLOEXEC);
            if (::chdir(folder.c_str()) == 0) {
                ::execl(program.c_str(), program.c_str(), "60", static_cast<char*>(nullptr));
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
    ~SleepingChild() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

} // namespace orvane::testing
