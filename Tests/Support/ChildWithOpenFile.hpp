#pragma once
// A forked copy of the test that opens a file for reading and holds it open until it is let
// go; killed and reaped at the end of the scope when still running. Constructed only once the
// child told whether it holds the file.

#include "Support/ForkedChild.hpp"

#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace orvane::testing {

class ChildWithOpenFile {
public:
    explicit ChildWithOpenFile(const std::string& file)
        : pipes_(openedPipes()), child_([&] { holdOpen(file); }) {
        if (::read(pipes_.ready[0], &told_, 1) != 1) {
            throw std::runtime_error("the child told nothing");
        }
    }
    ~ChildWithOpenFile() {
        closePipes();
    }
    ChildWithOpenFile(const ChildWithOpenFile&) = delete;
    ChildWithOpenFile& operator=(const ChildWithOpenFile&) = delete;

    pid_t pid() const { return child_.pid(); }

    // 'y' when it holds the file open, 'n' when it could not open it.
    char told() const { return told_; }

    // Lets it end, and waits until it has.
    void letGo() {
        closePipes();
        child_.endedWell();
    }

private:
    struct Pipes {
        int ready[2] = {-1, -1};
        int release[2] = {-1, -1};
    };

    static Pipes openedPipes() {
        Pipes pipes;
        if (::pipe2(pipes.ready, O_CLOEXEC) != 0 || ::pipe2(pipes.release, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        return pipes;
    }

    // The child's part.
    void holdOpen(const std::string& file) const {
        ::close(pipes_.release[1]); // so that the parent's close is the end of the pipe
        const int fd = ::open(file.c_str(), O_RDONLY);
        char byte = fd >= 0 ? 'y' : 'n';
        (void)!::write(pipes_.ready[1], &byte, 1);
        (void)!::read(pipes_.release[0], &byte, 1);
        ::_exit(0);
    }

    void closePipes() {
        for (int* end : {&pipes_.release[1], &pipes_.ready[0], &pipes_.ready[1],
                         &pipes_.release[0]}) {
            if (*end >= 0) {
                ::close(*end);
                *end = -1;
            }
        }
    }

    Pipes pipes_;
    ForkedChild child_;
    char told_ = 0;
};

} // namespace orvane::testing
