#include "OrvaneCore/Paths/AtomicFile.hpp"

#include "Platform/FullIO.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::AtomicFile {

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

std::error_code writeAll(int descriptor, std::string_view contents) {
    return platform::FullIO::write(descriptor, contents) ? std::error_code() : lastError();
}

} // namespace

std::error_code write(const std::filesystem::path& file, std::string_view contents, mode_t mode) {
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    // mkstemp creates the file readable and writable by its owner only, so the contents are
    // never visible to others, whatever `mode` ends up being.
    std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return lastError();
    }
    std::error_code error = writeAll(descriptor, contents);
    if (!error && ::fchmod(descriptor, mode) != 0) {
        error = lastError();
    }
    if (!error && ::fsync(descriptor) != 0) {
        error = lastError();
    }
    if (::close(descriptor) != 0 && !error) {
        error = lastError();
    }
    if (!error && ::rename(temporary.c_str(), file.c_str()) != 0) {
        error = lastError();
    }
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    // The rename is durable only once the folder's entry is on the disk.
    if (const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return {};
}

} // namespace orvane::AtomicFile
