#include "OrvaneStorage/Index/IndexFileRepair.hpp"

#include "OrvaneCore/Database/DatabaseError.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t headerSize = 100;
constexpr char magic[] = "SQLite format 3";

std::uint32_t bigEndian(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < count; ++index) {
        value = (value << 8) | bytes[index];
    }
    return value;
}

// True when the header says the file is shorter than the pages it holds; a header whose
// size field is stale (another program wrote the file last) says nothing.
bool cutShort(const std::array<std::uint8_t, headerSize>& header, off_t size) {
    const std::uint32_t pageField = bigEndian(&header[16], 2);
    const std::uint64_t pageSize = pageField == 1 ? 65536 : pageField;
    const std::uint32_t changes = bigEndian(&header[24], 4);
    const std::uint64_t pages = bigEndian(&header[28], 4);
    const std::uint32_t validFor = bigEndian(&header[92], 4);
    return validFor == changes && pages * pageSize > static_cast<std::uint64_t>(size);
}

// Whether what lies at `file` can never be opened as an index, judged without following a
// link or reading from anything but a regular file.
bool visiblyDamaged(const fs::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) {
        return false; // missing: a new index is made there
    }
    if (!S_ISREG(status.st_mode)) {
        return true;
    }
    if (status.st_size == 0) {
        return false; // a file SQLite has not written yet
    }
    const platform::FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        return false; // unreadable is not damaged: the opening says why
    }
    std::array<std::uint8_t, headerSize> header{};
    const ssize_t read = platform::FullIO::readAt(fd.get(), header.data(), header.size(), 0);
    if (read < 0) {
        return false;
    }
    if (static_cast<std::size_t>(read) < header.size() ||
        std::memcmp(header.data(), magic, sizeof magic) != 0) {
        return true;
    }
    return cutShort(header, status.st_size);
}

bool meansDamage(const DatabaseError& error) {
    const int primary = error.code() & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

void moveAside(const fs::path& file) {
    const fs::path aside = file.string() + ".damaged";
    std::error_code ignored;
    fs::remove_all(aside, ignored);
    fs::rename(file, aside); // throws: a damaged file that cannot move cannot be replaced
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        fs::remove(file.string() + suffix, ignored);
    }
}

} // namespace

RepairedIndex openRepairingDamage(const fs::path& file) {
    if (!visiblyDamaged(file)) {
        try {
            return {std::make_shared<StorageIndex>(file), false};
        } catch (const DatabaseError& error) {
            if (!meansDamage(error)) {
                throw;
            }
        }
    }
    moveAside(file);
    return {std::make_shared<StorageIndex>(file), true};
}

} // namespace orvane
