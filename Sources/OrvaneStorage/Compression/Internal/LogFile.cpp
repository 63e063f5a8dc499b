/*
 * Reads and writes log files as whole texts: JSON becomes text with its slashes escaped, a file is
 * replaced through AtomicFile once its folder exists, and an existing one can be renamed out of
 * the way.
 */
#include "OrvaneStorage/Compression/Internal/LogFile.hpp"

#include "OrvaneCore/Paths/AtomicFile.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "Platform/SystemFiles.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdio.h>
#include <sys/stat.h>

namespace orvane::LogFile {

namespace {

// Large enough for any log this program writes (a record takes about 150 bytes).
constexpr std::size_t largestFile = std::size_t{1} << 30;

} // namespace

// Errors are ignored here; a folder that could not be made shows up when the file is written.
void makeFolderOf(const std::string& path) {
    if (const std::optional<std::string> folder = PathUtil::parent(path)) {
        std::error_code ignored;
        std::filesystem::create_directories(*folder, ignored);
    }
}

std::optional<std::string> read(const std::string& path) {
    return platform::SystemFiles::read(path, platform::SystemFiles::placedFile(largestFile));
}

// The value x/y comes out as x\/y, which a JSON parser reads back as x/y.
std::string encoded(const JSONValue& json, bool pretty) {
    const std::string text = json.serialized(pretty);
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 8);
    // Outside strings JSON has no "/", so every one is inside a string.
    for (const char c : text) {
        if (c == '/') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

bool replace(const std::string& path, const std::string& data) {
    if (!PathUtil::parent(path)) {
        return false;
    }
    makeFolderOf(path);
    // AtomicFile::write returns something on failure and nothing on success, hence the negation.
    return !AtomicFile::write(path, data, 0644);
}

// Tries ".unreadable", then "-1" to "-999" after it. RENAME_NOREPLACE keeps files set aside
// earlier; if all names are taken, the file stays where it is.
void moveAside(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string aside =
            path + ".unreadable" + (attempt == 0 ? std::string() : "-" + std::to_string(attempt));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0 ||
            errno != EEXIST) {
            return;
        }
    }
}

} // namespace orvane::LogFile
