/*
 * Wraps the file system calls used for model files and their JSON records. Failures to read a size
 * or a record come back as empty or zero, while a failed write throws. The record of a model file
 * lies beside it under the name recordFile gives, and readRecord takes that record path, not the
 * model's.
 */
#include "OrvaneAI/Models/Internal/ModelFiles.hpp"

#include "OrvaneCore/Paths/AtomicFile.hpp"
#include "OrvaneCore/Text/NumericConversion.hpp"
#include "Platform/SystemFiles.hpp"

#include <sys/stat.h>
#include <system_error>

namespace orvane::modelfiles {

// Because lstat describes a link itself, a link in place of a model reports the length of its
// target text, not the model's size.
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

// Appends to the whole name instead of replacing the extension, so "m.gguf" gives "m.gguf.json".
std::filesystem::path recordFile(const std::filesystem::path& file) {
    auto record = file;
    record += ".json";
    return record;
}

std::optional<InstalledModel> readRecord(const std::filesystem::path& file) {
    constexpr std::size_t limit = 1 << 20;
    const std::optional<std::string> contents = platform::SystemFiles::read(
        file.string(), {.cap = limit, .wholeOrNothing = true, .refuseLinks = true});
    return !contents || contents->empty() ? std::nullopt
                                          : InstalledModel::fromRecordText(*contents);
}

void writeAtomically(const std::filesystem::path& file, const std::string& contents) {
    // The error code tests true just when the write failed. Mode 0600 is octal: read and write for
    // the owner.
    if (const std::error_code error = AtomicFile::write(file, contents, 0600)) {
        throw std::system_error(error, "Cannot write " + file.string());
    }
}

void removeQuietly(const std::filesystem::path& file) noexcept {
    // This overload reports operating system errors through the code instead of throwing; a file
    // that is already gone is no error at all.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

std::int64_t cappedSum(std::int64_t a, std::int64_t b) {
    return saturatingAdd(a, b);
}

} // namespace orvane::modelfiles
