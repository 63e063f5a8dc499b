/*
 * Reads small text files and folder listings and cuts the text into lines, fields and numbers. The
 * path-based readers end in the read that takes ReadRules, which opens the file, checks it and
 * collects it up to the cap; firstLine builds on it, and the number readers build on firstLine.
 * Failure shows as an absent or empty result, so callers need no exception handling for it.
 */
#include "Platform/SystemFiles.hpp"

#include "Platform/DirectoryStream.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"
#include "Platform/Trim.hpp"
#include "Platform/WholeNumber.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::platform::SystemFiles {

// Trailing slashes go because `absolute` brings its own leading one: "/" and "/proc/stat" give
// "/proc/stat", and "/fixture/" gives "/fixture/proc/stat".
std::string under(const std::string& root, std::string_view absolute) {
    std::string result = root;
    while (!result.empty() && result.back() == '/') {
        result.pop_back();
    }
    result += absolute;
    return result;
}

std::optional<std::string> read(const std::string& path, std::size_t cap) {
    return read(path, ReadRules{.cap = cap});
}

ReadRules placedFile(std::size_t cap) {
    return ReadRules{.cap = cap, .wholeOrNothing = true, .refuseLinks = true, .regularOnly = true};
}

std::optional<std::string> read(const std::string& path, const ReadRules& rules) {
    // O_NOFOLLOW concerns only the last part of the path; links in earlier folders are still
    // followed. O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int links = rules.refuseLinks ? O_NOFOLLOW : 0;
    const FileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | links));
    if (!file) {
        return std::nullopt;
    }
    if (rules.regularOnly) {
        // Asking the open descriptor rather than the path ensures that the file checked is the
        // file read. The size test only saves reading; the test after the loop also catches a file
        // that grew or reports too small a size.
        struct stat status {};
        if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
            (rules.wholeOrNothing && static_cast<std::size_t>(status.st_size) > rules.cap)) {
            return std::nullopt;
        }
    }
    // One byte past the cap tells a file that is longer from one that just fills it.
    const std::size_t wanted = rules.wholeOrNothing ? rules.cap + 1 : rules.cap;
    // Read in pieces, so that a generous cap costs nothing for the usual short file.
    std::string content;
    char buffer[8192];
    for (;;) {
        // With a cap of 10000 and wholeOrNothing, `wanted` is 10001 and the pieces are 8192 and
        // 1809. A file of exactly 10000 bytes ends the second piece one byte short and is
        // accepted; a longer one fills it and is refused below.
        const std::size_t piece = std::min(sizeof buffer, wanted - content.size());
        const ssize_t count = FullIO::read(file.get(), buffer, piece);
        if (count < 0) {
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(count));
        if (static_cast<std::size_t>(count) < piece || content.size() == wanted) {
            break;
        }
    }
    if (content.size() > rules.cap) {
        return std::nullopt;
    }
    return content;
}

std::optional<std::string> firstLine(const std::string& path) {
    auto content = read(path, 4096);
    if (!content) {
        return std::nullopt;
    }
    // The NUL ends a device-tree string.
    constexpr std::string_view blanks(" \t\r\0", 4);
    const std::string_view text(*content);
    // Without a line break, find gives npos and the whole text counts as the line. "  42 \n7"
    // gives "42".
    return std::string(trimmed(text.substr(0, text.find('\n')), blanks));
}

std::optional<std::string> nonEmptyLine(const std::string& path) {
    auto line = firstLine(path);
    if (!line || line->empty()) {
        return std::nullopt;
    }
    return line;
}

// Takes hexadecimal too: "0x1F" gives 31. A bare "0x" has no digits after the prefix and stays in
// the decimal branch.
std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    return wholeNumber<std::uint64_t>(text, base);
}

std::optional<std::uint64_t> unsignedNumber(const std::string& path) {
    const auto line = firstLine(path);
    return line ? parseUnsigned(*line) : std::nullopt;
}

std::optional<std::int64_t> signedNumber(const std::string& path) {
    const auto line = firstLine(path);
    return line ? wholeNumber<std::int64_t>(*line) : std::nullopt;
}

std::vector<std::string> entries(const std::string& folder) {
    const FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // An unreadable folder and an empty one look the same here; the descriptor overload tells them
    // apart.
    return directory ? entries(directory.get()).value_or(std::vector<std::string>())
                     : std::vector<std::string>();
}

std::optional<std::vector<std::string>> entries(int folderFD) {
    // A description of its own, so that the listing moves no position the caller shares.
    FileDescriptor listing(::openat(folderFD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing) {
        return std::nullopt;
    }
    const DirectoryStream directory(::fdopendir(listing.get()));
    if (!directory) {
        return std::nullopt;
    }
    // Released only after fdopendir succeeded: earlier, a failure would leak the descriptor, and
    // without it both owners would close it.
    listing.release(); // the stream owns it now
    std::vector<std::string> names;
    while (const auto* entry = ::readdir(directory.get())) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            // Copied, since the next readdir may overwrite the entry.
            names.emplace_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool exists(const std::string& path) {
    struct stat status {};
    // A link that leads nowhere gives false here and true in entryExists. Any other failure, such
    // as a folder that may not be searched, also counts as absent.
    return ::stat(path.c_str(), &status) == 0;
}

bool entryExists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// The views point into `line`, whose text must outlive them. "cpu  12\t7 " gives "cpu", "12" and
// "7", and a blank line gives none.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t position = 0;
    while (true) {
        const auto start = line.find_first_not_of(" \t", position);
        if (start == std::string_view::npos) {
            break;
        }
        const auto end = line.find_first_of(" \t", start);
        result.push_back(
            line.substr(start, end == std::string_view::npos ? line.npos : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        position = end;
    }
    return result;
}

// Empty lines are kept, but a final line break adds none: "a\n\nb\n" gives "a", "" and "b". The
// views share the storage of `text`.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        result.push_back(
            text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return result;
}

} // namespace orvane::platform::SystemFiles
