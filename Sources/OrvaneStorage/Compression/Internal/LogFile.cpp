#include "OrvaneStorage/Compression/Internal/LogFile.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Compression/Internal/FullIO.hpp"
#include "Platform/BoundedFileRead.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/RandomUUID.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::LogFile {

namespace {

// Large enough for any log this program writes (a record takes about 150 bytes).
constexpr std::size_t largestFile = std::size_t{1} << 30;

} // namespace

void makeFolderOf(const std::string& path) {
    if (const std::optional<std::string> folder = PathUtil::parent(path)) {
        std::error_code ignored;
        std::filesystem::create_directories(*folder, ignored);
    }
}

std::optional<std::string> read(const std::string& path) {
    return platform::readBoundedRegularFile(path, largestFile);
}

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
    const std::optional<std::string> folder = PathUtil::parent(path);
    if (!folder) {
        return false;
    }
    makeFolderOf(path);
    const std::optional<std::string> uuid = platform::randomUUID();
    const std::string temporary =
        PathUtil::join(*folder, "." + PathUtil::lastComponent(path) + "." + uuid.value_or("new"));
    platform::FileDescriptor file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file) {
        return false;
    }
    if (!FullIO::write(file.get(), data) || ::fsync(file.get()) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    file.reset();
    const platform::FileDescriptor directory(
        ::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory) {
        ::fsync(directory.get());
    }
    return true;
}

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
