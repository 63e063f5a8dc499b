#include "OrvaneAI/Models/Internal/ModelFiles.hpp"

#include "OrvaneCore/Paths/AtomicFile.hpp"
#include "OrvaneCore/Text/NumericConversion.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvane::modelfiles {

std::optional<std::int64_t> sizeOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(status.st_size);
}

std::optional<std::int64_t> sizeOfTarget(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(status.st_size);
}

std::int64_t sizeOrZero(const std::filesystem::path& path) {
    return sizeOf(path).value_or(0);
}

std::filesystem::path recordFile(const std::filesystem::path& file) {
    auto record = file;
    record += ".json";
    return record;
}

std::optional<InstalledModel> readRecord(const std::filesystem::path& file) {
    constexpr std::size_t limit = 1 << 20;
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct stat status {};
    std::string contents;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::size_t>(status.st_size) <= limit) {
        char buffer[65536];
        ssize_t count = 0;
        while ((count = ::read(descriptor, buffer, sizeof buffer)) > 0 &&
               contents.size() <= limit) {
            contents.append(buffer, static_cast<std::size_t>(count));
        }
    }
    ::close(descriptor);
    return contents.empty() ? std::nullopt : InstalledModel::fromRecordText(contents);
}

void writeAtomically(const std::filesystem::path& file, const std::string& contents) {
    if (const std::error_code error = AtomicFile::write(file, contents, 0600)) {
        throw std::system_error(error, "Cannot write " + file.string());
    }
}

void removeQuietly(const std::filesystem::path& file) noexcept {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

std::int64_t cappedSum(std::int64_t a, std::int64_t b) {
    return saturatingAdd(a, b);
}

} // namespace orvane::modelfiles
