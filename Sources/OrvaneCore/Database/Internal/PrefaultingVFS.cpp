#include "OrvaneCore/Database/Internal/PrefaultingVFS.hpp"

#include <cerrno>
#include <cstdint>
#include <sqlite3.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::database_detail {

namespace {

constexpr const char* vfsName = "orvane-prefault";

// Our file: the underlying layer's file lives right behind it.
struct WrappedFile {
    sqlite3_file base;
    sqlite3_file* inner;
    // The file's name, which SQLite keeps until the file is closed; null for a temporary one.
    const char* name;
};

// Whether a FIFO, socket or device stands at `path` (or where its link leads, as SQLite
// follows links): SQLite would wait for ever on a FIFO's first read and fail on a socket
// without naming it, so none is opened.
bool isForeign(const std::string& path) {
    return database_detail::unopenableType(path) != 0;
}

sqlite3_file* innerOf(sqlite3_file* file) {
    return reinterpret_cast<WrappedFile*>(file)->inner;
}

// Whether every page of [address, address + bytes) now has its blocks; false only when the
// kernel reports that writing there would have raised SIGBUS. Kernels without the advice,
// read-only mappings and a short memory leave the mapping as SQLite made it.
bool prefaulted(void volatile* address, int bytes) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t first = start - start % page;
    const std::uintptr_t end = start + static_cast<std::uintptr_t>(bytes);
    if (::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0) {
        return true;
    }
    return errno != EFAULT;
}

int shmMap(sqlite3_file* file, int region, int bytes, int extend, void volatile** mapped) {
    sqlite3_file* inner = innerOf(file);
    // The first region opens the shared-memory index beside the database.
    if (const char* name = reinterpret_cast<WrappedFile*>(file)->name;
        region == 0 && name != nullptr && isForeign(std::string(name) + "-shm")) {
        *mapped = nullptr;
        return SQLITE_CANTOPEN;
    }
    const int code = inner->pMethods->xShmMap(inner, region, bytes, extend, mapped);
    if (code != SQLITE_OK || *mapped == nullptr) {
        return code;
    }
    if (!prefaulted(*mapped, bytes)) {
        *mapped = nullptr;
        return SQLITE_IOERR_SHMSIZE;
    }
    return SQLITE_OK;
}

int closeFile(sqlite3_file* file) {
    sqlite3_file* inner = innerOf(file);
    return inner->pMethods != nullptr ? inner->pMethods->xClose(inner) : SQLITE_OK;
}

const sqlite3_io_methods& methods() {
    static const sqlite3_io_methods table = {
        3,
        closeFile,
        [](sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
            return innerOf(f)->pMethods->xRead(innerOf(f), buffer, amount, offset);
        },
        [](sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
            return innerOf(f)->pMethods->xWrite(innerOf(f), buffer, amount, offset);
        },
        [](sqlite3_file* f, sqlite3_int64 size) {
            return innerOf(f)->pMethods->xTruncate(innerOf(f), size);
        },
        [](sqlite3_file* f, int flags) { return innerOf(f)->pMethods->xSync(innerOf(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* size) {
            return innerOf(f)->pMethods->xFileSize(innerOf(f), size);
        },
        [](sqlite3_file* f, int level) { return innerOf(f)->pMethods->xLock(innerOf(f), level); },
        [](sqlite3_file* f, int level) { return innerOf(f)->pMethods->xUnlock(innerOf(f), level); },
        [](sqlite3_file* f, int* reserved) {
            return innerOf(f)->pMethods->xCheckReservedLock(innerOf(f), reserved);
        },
        [](sqlite3_file* f, int operation, void* argument) {
            return innerOf(f)->pMethods->xFileControl(innerOf(f), operation, argument);
        },
        [](sqlite3_file* f) { return innerOf(f)->pMethods->xSectorSize(innerOf(f)); },
        [](sqlite3_file* f) { return innerOf(f)->pMethods->xDeviceCharacteristics(innerOf(f)); },
        shmMap,
        [](sqlite3_file* f, int offset, int count, int flags) {
            return innerOf(f)->pMethods->xShmLock(innerOf(f), offset, count, flags);
        },
        [](sqlite3_file* f) { innerOf(f)->pMethods->xShmBarrier(innerOf(f)); },
        [](sqlite3_file* f, int deleteFlag) {
            return innerOf(f)->pMethods->xShmUnmap(innerOf(f), deleteFlag);
        },
        [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** page) {
            return innerOf(f)->pMethods->xFetch(innerOf(f), offset, amount, page);
        },
        [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
            return innerOf(f)->pMethods->xUnfetch(innerOf(f), offset, page);
        },
    };
    return table;
}

int openFile(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
             int* outFlags) {
    auto* underlying = static_cast<sqlite3_vfs*>(vfs->pAppData);
    auto* wrapped = reinterpret_cast<WrappedFile*>(file);
    wrapped->base.pMethods = nullptr;
    wrapped->inner = reinterpret_cast<sqlite3_file*>(wrapped + 1);
    wrapped->inner->pMethods = nullptr;
    wrapped->name = name;
    if (name != nullptr && isForeign(name)) {
        return SQLITE_CANTOPEN;
    }
    const int code = underlying->xOpen(underlying, name, wrapped->inner, flags, outFlags);
    // SQLite closes a file whose methods are set, also after a failed open.
    if (wrapped->inner->pMethods != nullptr) {
        wrapped->base.pMethods = &methods();
    }
    return code;
}

} // namespace

mode_t unopenableType(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return 0;
    }
    const mode_t type = status.st_mode & S_IFMT;
    return type == S_IFIFO || type == S_IFSOCK || type == S_IFCHR || type == S_IFBLK ? type : 0;
}

const char* prefaultingVFS() {
    static const char* const name = []() -> const char* {
        sqlite3_vfs* underlying = sqlite3_vfs_find(nullptr);
        if (underlying == nullptr || underlying->iVersion < 3) {
            return nullptr;
        }
        // The layer keeps a pointer to its description for the process's lifetime.
        static sqlite3_vfs layer = *underlying;
        layer.szOsFile = static_cast<int>(sizeof(WrappedFile)) + underlying->szOsFile;
        layer.zName = vfsName;
        layer.pAppData = underlying;
        layer.pNext = nullptr;
        layer.xOpen = openFile;
        return sqlite3_vfs_register(&layer, 0) == SQLITE_OK ? vfsName : nullptr;
    }();
    return name;
}

} // namespace orvane::database_detail
