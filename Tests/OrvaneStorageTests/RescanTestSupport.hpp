#pragma once

#include "ScanTestSupport.hpp"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::testing {

// Every row of an index as one line of what a rescan must get right: place, parent, kind,
// the four totals (private "-" when unknown), flags and a file's modification time. Ids and
// scan times are left out, since they differ between any two scans, and so is a folder's
// modification time: a change inside a folder that is not itself rescanned moves that
// folder's time on disk but not in the index, which a fresh walk one second later sees.
inline std::vector<std::string> indexedRows(Database& db) {
    std::vector<std::string> lines;
    for (const Row& row :
         db.query("SELECT i.path, p.path AS parentPath, i.kind, i.logical, i.allocated, i.private, "
                  "i.files, i.flags, i.mtime FROM items i LEFT JOIN items p ON p.id = i.parent "
                  "ORDER BY i.path")) {
        std::string line = row["path"].textValue().value_or("?") + " <- " +
                           row["parentPath"].textValue().value_or("(none)");
        const bool isFolder = row["kind"].intValue() == 1 || row["kind"].intValue() == 3;
        for (const char* column :
             {"kind", "logical", "allocated", "private", "files", "flags", "mtime"}) {
            if (isFolder && std::string_view(column) == "mtime") {
                continue;
            }
            const auto value = row[column].intValue();
            line += " " + std::string(column) + "=" + (value ? std::to_string(*value) : "-");
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Every stored value of every row but the time of the scan that wrote it, by path.
inline std::map<std::string, std::string> storedRows(Database& db) {
    std::map<std::string, std::string> rows;
    for (const Row& row : db.query("SELECT id, parent, path, name, kind, logical, allocated, "
                                   "private, files, dev, inode, nlink, mtime, flags FROM items")) {
        std::string line;
        for (const SQLValue& value : row.values()) {
            line += value.textValue().value_or(value.intValue() ? std::to_string(*value.intValue())
                                                                : std::string("-")) +
                    "|";
        }
        rows.emplace(row["path"].textValue().value_or("?"), std::move(line));
    }
    return rows;
}

// The paths whose stored row differs between two snapshots, or is in only one of them.
inline std::set<std::string> differing(const std::map<std::string, std::string>& before,
                                       const std::map<std::string, std::string>& after) {
    std::set<std::string> paths;
    for (const auto& [path, line] : before) {
        const auto found = after.find(path);
        if (found == after.end() || found->second != line) {
            paths.insert(path);
        }
    }
    for (const auto& [path, line] : after) {
        if (!before.contains(path)) {
            paths.insert(path);
        }
    }
    return paths;
}

// The rows a fresh walk of `roots` writes into an index of its own: what an index must
// hold after its rescans have caught up with the same trees.
inline std::vector<std::string> freshWalkRows(std::vector<std::string> roots,
                                              std::int64_t minIndexedFileSize,
                                              std::vector<std::string> excluded = {}) {
    TemporaryFolder data;
    auto index = std::make_shared<StorageIndex>(AppPaths(data.path()));
    StorageScanner(index, ScanBackend::bulk)
        .scanSync(requestFor(std::move(roots), minIndexedFileSize, std::move(excluded)));
    return indexedRows(*index->db());
}

inline std::vector<std::string> freshWalkRows(const ScanFixture& f,
                                              std::int64_t minIndexedFileSize) {
    return freshWalkRows(std::vector<std::string>{f.root}, minIndexedFileSize);
}

// The fixture's scanner, after one walk of its tree.
inline StorageScanner walkedScanner(const ScanFixture& f, std::int64_t minIndexedFileSize,
                                    platform::SystemCalls calls = platform::SystemCalls::real()) {
    StorageScanner scanner = f.scanner(std::move(calls));
    scanner.scanSync(requestFor({f.root}, minIndexedFileSize));
    return scanner;
}

// A system-call table whose openat refuses folders of one name with the error currently
// set (none while it is 0), so that a test can deny access as root and grant it again.
struct SwitchableRefusal {
    std::string name;
    std::shared_ptr<std::atomic<int>> error = std::make_shared<std::atomic<int>>(0);

    platform::SystemCalls calls() const {
        platform::SystemCalls table = platform::SystemCalls::real();
        table.openat = [name = name, error = error](int dirFD, const char* child, int flags) {
            const int refusal = error->load();
            if (refusal != 0 && child == name) {
                errno = refusal;
                return -1;
            }
            return ::openat(dirFD, child, flags);
        };
        return table;
    }
};

} // namespace orvane::testing
