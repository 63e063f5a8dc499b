/*
 * Merges a main JSON file and its journal into one list of records on each load. The public
 * operations take the lock once and work through the `Locked` helpers, which expect it to be held;
 * the mutex is not recursive, so these operations must not call one another. `add`, `remove` and
 * `prune` load the merged list, change it in memory and write it whole, while `append` only
 * lengthens the journal.
 */
#include "OrvaneStorage/Compression/CompressionLog.hpp"

#include "OrvaneStorage/Compression/InPlaceCompression.hpp"
#include "OrvaneStorage/Compression/Internal/LogFile.hpp"
#include "Platform/DataFile.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"

#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// The log's one process-wide lock: the application and its jobs may hold several values
// for the same file, and their read-modify-write cycles must never interleave.
std::mutex& logLock() {
    static std::mutex lock;
    return lock;
}

// All or nothing: one JSON error costs the whole array. In the journal, `decodedLine` limits such
// a loss to a single line.
std::optional<std::vector<CompressionRecord>> decodedLog(const std::string& text) {
    try {
        return JSONValue::parse(text).decode<std::vector<CompressionRecord>>();
    } catch (const JSONError&) {
        return std::nullopt;
    }
}

std::optional<CompressionRecord> decodedLine(std::string_view line) {
    try {
        return JSONValue::parse(line).decode<CompressionRecord>();
    } catch (const JSONError&) {
        return std::nullopt;
    }
}

} // namespace

CompressionLog::CompressionLog(std::string url) : url_(std::move(url)) {}

std::vector<CompressionRecord> CompressionLog::loadLocked() const {
    std::vector<CompressionRecord> base;
    if (const std::optional<std::string> text = LogFile::read(url_)) {
        base = decodedLog(*text).value_or(std::vector<CompressionRecord>{});
    }
    const std::optional<std::string> journal = LogFile::read(journalPath());
    if (!journal || journal->empty()) {
        return base;
    }
    // `latest` keeps the last valid record of each path and `order` the paths by first appearance:
    // journal lines for a, b, a give the order a, b with the third line's record for a.
    std::map<std::string, CompressionRecord> latest;
    std::vector<std::string> order;
    std::string_view rest = *journal;
    while (!rest.empty()) {
        // Without another newline `find` gives npos, which the minimum turns into the end of the
        // text, so an unfinished last line is still tried. For "x\ny" the first pass cuts at 1 and
        // drops 2 characters; the second cuts at 1 and drops min(2, 1).
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.empty()) {
            continue;
        }
        std::optional<CompressionRecord> record = decodedLine(line);
        if (!record) {
            continue; // a damaged line, or the last one torn by a crash
        }
        const auto [at, inserted] = latest.insert_or_assign(record->path, *record);
        if (inserted) {
            order.push_back(at->first);
        }
    }
    if (order.empty()) {
        return base;
    }
    std::vector<CompressionRecord> merged;
    merged.reserve(base.size() + order.size());
    for (CompressionRecord& record : base) {
        if (!latest.contains(record.path)) {
            merged.push_back(std::move(record));
        }
    }
    for (const std::string& path : order) {
        merged.push_back(latest.at(path));
    }
    return merged;
}

void CompressionLog::saveLocked(const std::vector<CompressionRecord>& records) const {
    const std::string data =
        LogFile::encoded(JSONValue::from(records), records.size() <= prettyLimit);
    if (const std::optional<std::string> current = LogFile::read(url_);
        !current || !decodedLog(*current)) {
        LogFile::moveAside(url_);
    }
    // The new main file must be in place before the journal goes; the other way round, a crash
    // between the two would lose records only the journal held.
    if (!LogFile::replace(url_, data)) {
        return; // the journal stays, so nothing it holds is lost
    }
    ::unlink(journalPath().c_str());
}

std::vector<CompressionRecord> CompressionLog::load() const {
    std::lock_guard guard(logLock());
    return loadLocked();
}

void CompressionLog::save(const std::vector<CompressionRecord>& records) const {
    std::lock_guard guard(logLock());
    saveLocked(records);
}

void CompressionLog::add(const std::vector<CompressionRecord>& records) const {
    std::lock_guard guard(logLock());
    std::set<std::string> paths;
    for (const CompressionRecord& record : records) {
        paths.insert(record.path);
    }
    std::vector<CompressionRecord> log = loadLocked();
    std::erase_if(log, [&](const CompressionRecord& old) { return paths.contains(old.path); });
    // The old records of these paths are gone by now, so a replaced path moves to the end of the
    // log.
    log.insert(log.end(), records.begin(), records.end());
    saveLocked(log);
}

void CompressionLog::remove(const std::set<std::string>& paths) const {
    std::lock_guard guard(logLock());
    std::vector<CompressionRecord> log = loadLocked();
    std::erase_if(log, [&](const CompressionRecord& old) { return paths.contains(old.path); });
    saveLocked(log);
}

void CompressionLog::append(const std::vector<CompressionRecord>& records) const {
    if (records.empty()) {
        return;
    }
    std::lock_guard guard(logLock());
    // The compact form has no raw line breaks, as JSON escapes those inside strings, so one line
    // is one record; `loadLocked` relies on that to split the journal.
    std::string lines;
    for (const CompressionRecord& record : records) {
        lines += LogFile::encoded(toJSON(record), false);
        lines += '\n';
    }
    LogFile::makeFolderOf(url_);
    const platform::FileDescriptor journal =
        platform::openDataFile(journalPath(), O_WRONLY | O_APPEND | O_CREAT, 0644).descriptor;
    if (!journal) {
        return; // the end of the run still writes every record
    }
    platform::FullIO::write(journal.get(), lines);
}

CompressionLog::Pruned CompressionLog::prune() const {
    std::lock_guard guard(logLock());
    const std::vector<CompressionRecord> log = loadLocked();
    Pruned pruned;
    for (const CompressionRecord& record : log) {
        struct stat status {};
        // A failed lstat puts the record in neither list, so it leaves the log without being
        // returned.
        if (::lstat(record.path.c_str(), &status) != 0) {
            continue;
        }
        (InPlaceCompression::isCompressed(record.path) ? pruned.kept : pruned.expanded)
            .push_back(record);
    }
    struct stat journal {};
    // `kept` is a subset of `log` in the same order, so equal sizes mean nothing was dropped. The
    // write is then needed only to fold in an existing journal.
    if (pruned.kept.size() != log.size() || ::lstat(journalPath().c_str(), &journal) == 0) {
        saveLocked(pruned.kept);
    }
    return pruned;
}

} // namespace orvane
