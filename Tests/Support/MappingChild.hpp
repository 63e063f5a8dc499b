#pragma once
// A child of the test's own that maps a file shared, closes its descriptor and writes a byte
// through the mapping, then waits; told to go on, it writes a second byte the same way and
// ends. It holds no descriptor of the file, only the mapping; its writes change no time of
// an already dirty page. Killed and reaped at the end of the scope when still running.

#include "Support/ForkedChild.hpp"

#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace orvane::testing {

class MappingChild {
public:
    // Writes `first` at offset 0 before it waits and `second` at offset 1 after; the file
    // must hold at least two bytes.
    MappingChild(const std::string& file, char first, char second)
        : pipes_(openedPipes()), child_([&] { mapAndWrite(file, first, second); }) {
        ::close(pipes_.ready[1]);
        ::close(pipes_.goOn[0]);
        char byte = 0;
        const bool mapped = ::read(pipes_.ready[0], &byte, 1) == 1;
        ::close(pipes_.ready[0]);
        if (!mapped) {
            throw std::runtime_error("the child could not map " + file);
        }
    }
    ~MappingChild() { ::close(pipes_.goOn[1]); }
    MappingChild(const MappingChild&) = delete;
    MappingChild& operator=(const MappingChild&) = delete;

    pid_t pid() const { return child_.pid(); }

    // Lets it write its second byte, without waiting for it (a process of another user may
    // do this while the child is not its own).
    void letWrite() const {
        const char byte = 'g';
        (void)!::write(pipes_.goOn[1], &byte, 1);
    }

    // Lets it write its second byte and waits for it to end; true when it ended well.
    bool finish() {
        letWrite();
        return child_.endedWell();
    }

private:
    struct Pipes {
        int ready[2];
        int goOn[2];
    };

    static Pipes openedPipes() {
        Pipes pipes{};
        if (::pipe2(pipes.ready, O_CLOEXEC) != 0 || ::pipe2(pipes.goOn, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        return pipes;
    }

    // The child's part.
    void mapAndWrite(const std::string& file, char first, char second) const {
        ::close(pipes_.goOn[1]);
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        void* mapped =
            fd >= 0 ? ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
        ::close(fd);
        if (mapped == MAP_FAILED) {
            ::_exit(2);
        }
        auto* bytes = static_cast<char*>(mapped);
        bytes[0] = first;
        char byte = 'y';
        (void)!::write(pipes_.ready[1], &byte, 1);
        if (::read(pipes_.goOn[0], &byte, 1) != 1) {
            ::_exit(3);
        }
        bytes[1] = second;
        ::msync(mapped, 4096, MS_SYNC);
        ::_exit(0);
    }

    Pipes pipes_;
    ForkedChild child_;
};

} // namespace orvane::testing
