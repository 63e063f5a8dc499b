#pragma once
// A child of the test's own that maps a file shared, closes its descriptor and writes a byte
// through the mapping, then waits; told to go on, it writes a second byte the same way and
// ends. It holds no descriptor of the file, only the mapping; its writes change no time of
// an already dirty page. Killed and reaped at the end of the scope when still running.

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::testing {

class MappingChild {
public:
    // Writes `first` at offset 0 before it waits and `second` at offset 1 after; the file
    // must hold at least two bytes.
    MappingChild(const std::string& file, char first, char second) {
        int ready[2];
        int goOn[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(goOn, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = ::fork();
        if (pid_ < 0) {
            throw std::runtime_error("fork");
        }
        if (pid_ == 0) {
            ::close(goOn[1]);
            const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
            void* mapped = fd >= 0
                               ? ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                               : MAP_FAILED;
            ::close(fd);
            if (mapped == MAP_FAILED) {
                ::_exit(2);
            }
            auto* bytes = static_cast<char*>(mapped);
            bytes[0] = first;
            char byte = 'y';
            (void)!::write(ready[1], &byte, 1);
            if (::read(goOn[0], &byte, 1) != 1) {
                ::_exit(3);
            }
            bytes[1] = second;
            ::msync(mapped, 4096, MS_SYNC);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(goOn[0]);
        goOn_ = goOn[1];
        char byte = 0;
        const bool mapped = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (!mapped) {
            throw std::runtime_error("the child could not map " + file);
        }
    }
    ~MappingChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (goOn_ >= 0) {
            ::close(goOn_);
        }
    }
    MappingChild(const MappingChild&) = delete;
    MappingChild& operator=(const MappingChild&) = delete;

    pid_t pid() const { return pid_; }

    // Lets it write its second byte, without waiting for it (a process of another user may
    // do this while the child is not its own).
    void letWrite() const {
        const char byte = 'g';
        (void)!::write(goOn_, &byte, 1);
    }

    // Lets it write its second byte and waits for it to end; true when it ended well.
    bool finish() {
        letWrite();
        int status = 0;
        const bool ended = ::waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_ = -1;
    int goOn_ = -1;
};

} // namespace orvane::testing
