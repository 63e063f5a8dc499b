/*
 * Reads and writes single-value attribute files, reporting failure as an errno value or an absent
 * result. readInteger builds on read and drops the error number, so a caller that needs the cause
 * has to call read itself.
 */
#include "OrvaneCharge/Daemon/PowerSupplyAttribute.hpp"

#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"
#include "Platform/WholeNumber.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orvane::powerSupplyAttribute {

Text read(const std::filesystem::path& path) {
    // O_NOFOLLOW refuses a link only as the last part of the path; linked folders before it are
    // still followed.
    platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) {
        return {std::nullopt, errno};
    }
    // Attribute files are at most a page; a line of a power-supply attribute is far shorter.
    std::array<char, 4096> buffer{};
    const ssize_t count = platform::FullIO::read(file.get(), buffer.data(), buffer.size());
    if (count < 0) {
        return {std::nullopt, errno};
    }
    std::string line(buffer.data(), static_cast<std::size_t>(count));
    if (const auto end = line.find('\n'); end != std::string::npos) {
        line.resize(end);
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
        line.pop_back();
    }
    return {std::move(line), 0};
}

std::optional<std::int64_t> readInteger(const std::filesystem::path& path) {
    const auto text = read(path).value;
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return platform::wholeNumber<std::int64_t>(*text);
}

int write(const std::filesystem::path& path, std::string_view value) {
    platform::FileDescriptor file(
        ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    if (!file) {
        return errno;
    }
    ssize_t written = 0;
    // An interrupted call has written nothing, so the whole value can be sent again.
    do {
        written = ::write(file.get(), value.data(), value.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        return errno;
    }
    // A short write is an error and is not continued, because the kernel would take the rest as a
    // value of its own.
    return static_cast<std::size_t>(written) == value.size() ? 0 : EIO;
}

} // namespace orvane::powerSupplyAttribute
