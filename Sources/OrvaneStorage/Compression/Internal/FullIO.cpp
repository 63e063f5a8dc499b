/*
 * Loops over the POSIX calls with a running count, so that each pass starts where the last one
 * ended.
 */
#include "OrvaneStorage/Compression/Internal/FullIO.hpp"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

namespace orvane::FullIO {

std::size_t read(int fd, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the file; repeating the call there would loop forever.
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool write(int fd, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, since repeating a write without progress might not end.
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace orvane::FullIO
