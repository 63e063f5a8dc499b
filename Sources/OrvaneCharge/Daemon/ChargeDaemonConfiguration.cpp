/*
 * Turns charge.conf into the values the daemon obeys. The folder is opened first and the file
 * relative to that descriptor, so the checks and the read concern the same objects even if a name
 * is replaced meanwhile. Type and size are checked, then owner and mode, and only then are bytes
 * read, parsed and the travel end capped. Each early return carries the default configuration,
 * with limit, discharge and travel end all 0.
 */
#include "OrvaneCharge/Daemon/ChargeDaemonConfiguration.hpp"

#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

// A decimal number that fills the value up to the end of the line or a carriage return.
std::optional<std::int64_t> number(const std::string& value) {
    const char* start = value.c_str();
    char* end = nullptr;
    // strtoll leaves errno alone on success, so an ERANGE left by an earlier call would reject a
    // good number.
    errno = 0;
    // "80" and "80\r" give 80, so files with CRLF line ends work; "80%" stops at the percent sign
    // and is refused, and an empty value leaves `end` at `start`.
    const long long parsed = std::strtoll(start, &end, 10);
    // strtoll moves past blanks and a sign only together with at least one digit.
    if (errno == ERANGE || end == start || (*end != '\0' && *end != '\r')) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(parsed);
}

bool writableByOthers(const struct stat& status) {
    return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

} // namespace

ChargeDaemonConfiguration ChargeDaemonConfiguration::parse(std::string_view text) {
    // The file is read as C text: it ends at the first NUL byte.
    text = text.substr(0, text.find('\0'));
    ChargeDaemonConfiguration configuration;
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline makes find return npos, which min turns into the text's
        // size; `start` then passes the end and the loop stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = line.find('=');
        if (line.empty() || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, equals);
        const auto value = number(std::string(line.substr(equals + 1)));
        if (!value) {
            continue;
        }
        if (key == "limit") {
            // An out-of-range number still counts as a setting: after "limit=80", "limit=150"
            // resets the limit to 0, whereas "limit=abc" is skipped above and leaves 80.
            configuration.limit = *value >= 0 && *value <= 100 ? static_cast<int>(*value) : 0;
        } else if (key == "discharge") {
            configuration.discharge = *value == 1 ? 1 : 0;
        } else if (key == "travel_until") {
            configuration.travel_until = *value;
        }
    }
    return configuration;
}

ChargeDaemonConfiguration::Reading
ChargeDaemonConfiguration::read(const std::filesystem::path& folder, std::int64_t now) {
    Reading reading;
    platform::FileDescriptor directory(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory) {
        return reading;
    }
    // O_NONBLOCK keeps the open from hanging on a FIFO put in the file's place, which the
    // regular-file check then turns away; O_NOFOLLOW makes a symbolic link fail to open.
    platform::FileDescriptor file(
        ::openat(directory.get(), "charge.conf", O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat folderStatus {};
    struct stat fileStatus {};
    if (!file || ::fstat(directory.get(), &folderStatus) != 0 ||
        ::fstat(file.get(), &fileStatus) != 0) {
        return reading;
    }
    directory.reset();
    if (!S_ISREG(fileStatus.st_mode) || fileStatus.st_size > static_cast<off_t>(maximumSize)) {
        return reading;
    }
    // Root obeys this file, so only root or the folder's owner may have written it.
    if (writableByOthers(folderStatus) || writableByOthers(fileStatus) ||
        (fileStatus.st_uid != 0 && fileStatus.st_uid != folderStatus.st_uid)) {
        reading.refusal = "charge.conf ignored: it and its folder must belong to root or the "
                          "folder's owner and be writable by nobody else";
        return reading;
    }
    std::array<char, maximumSize + 1> buffer{};
    // The read is bounded by `maximumSize` as well, since the file may have grown after fstat.
    const ssize_t count = platform::FullIO::read(file.get(), buffer.data(), maximumSize);
    if (count <= 0) {
        return reading;
    }
    reading.configuration = parse(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    // With `now` at 1000000, a travel end of 2000000 becomes 1604800.
    if (reading.configuration.travel_until > now + maximumTravelSeconds) {
        reading.configuration.travel_until = now + maximumTravelSeconds;
    }
    return reading;
}

} // namespace orvane
