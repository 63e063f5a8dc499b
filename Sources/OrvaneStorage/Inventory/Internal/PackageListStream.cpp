/*
 * Feeds a package list to the caller's function record by record, holding one piece of text and
 * the unfinished record at its end. A plain list is read directly, a compressed one from the
 * output of a child process, and both go through the same splitter. The splitter's add() may be
 * called any number of times, and finish() only once the input is known to be complete, since it
 * passes on whatever is left.
 */
#include "OrvaneStorage/Inventory/Internal/PackageListStream.hpp"

#include "Platform/ChildProcess.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"

#include <array>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::PackageListStream {
namespace {

constexpr std::string_view aptHelper = "/usr/lib/apt/apt-helper";
constexpr auto helperTimeout = std::chrono::seconds(60);
constexpr std::size_t pieceSize = 256 * 1024;

// Whole records out of pieces of text: what follows the last empty line waits for the next
// piece.
class RecordSplitter {
public:
    explicit RecordSplitter(const std::function<void(const PackageStatusRecords::Record&)>& record)
        : record_(record) {}

    void add(std::string_view piece) {
        pending_.append(piece);
        // With "A\n\nB\n\nC" pending, the records A and B go out and "C" stays. Searching the
        // joined text also finds an empty line whose two newlines came in different pieces.
        const auto end = pending_.rfind("\n\n");
        if (end == std::string::npos) {
            return;
        }
        PackageStatusRecords::forEachRecord(std::string_view(pending_).substr(0, end + 2), record_);
        // Only after the call, since the records are views into this buffer. For the same reason
        // the caller's function must copy what it wants to keep.
        pending_.erase(0, end + 2);
    }
    // The last record, which needs no empty line after it.
    void finish() {
        PackageStatusRecords::forEachRecord(pending_, record_);
        pending_.clear();
    }

private:
    // A reference, so the function must outlive the splitter.
    const std::function<void(const PackageStatusRecords::Record&)>& record_;
    std::string pending_;
};

bool readPlain(const std::string& path, RecordSplitter& splitter) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer. The type is then checked
    // on the open descriptor, so the check and the reads concern the same file.
    const platform::FileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    std::string piece(pieceSize, '\0');
    while (true) {
        const ssize_t count = platform::FullIO::read(file.get(), piece.data(), piece.size());
        // Returns without finish(), so a record cut off by the error is not passed on as whole.
        if (count < 0) {
            return true;
        }
        if (count == 0) {
            break;
        }
        splitter.add(std::string_view(piece).substr(0, static_cast<std::size_t>(count)));
    }
    splitter.finish();
    return true;
}

// The helper's output through a pipe, a piece at a time, until it ends or its time is up.
bool readThroughHelper(const std::string& path, RecordSplitter& splitter) {
    std::array<int, 2> ends{-1, -1};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        return false;
    }
    const platform::FileDescriptor output(ends[0]);
    platform::FileDescriptor input(ends[1]);
    platform::LaunchOptions options;
    options.standardOutput = platform::Redirection::fileDescriptor(input.get());
    options.standardError = platform::Redirection::nullDevice();
    options.ownProcessGroup = true;
    std::optional<platform::ChildProcess> child;
    try {
        child.emplace(std::string(aptHelper), std::vector<std::string>{"cat-file", path}, options);
    } catch (const platform::LaunchError&) {
        return false;
    }
    // Only the child writes now, so that its end is the end of the output.
    input.reset();
    // One deadline for the whole output: each poll gets only the time left, so a helper that
    // writes slowly but steadily cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + helperTimeout;
    std::string piece(pieceSize, '\0');
    bool ended = false;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd ready{output.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            break;
        }
        // A single read takes what the pipe holds now, even if that is less than a full piece.
        const ssize_t count = ::read(output.get(), piece.data(), piece.size());
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (count <= 0) {
            // Zero is the end of the output; a negative count is an error and leaves `ended`
            // false, so the child is killed below.
            ended = count == 0;
            break;
        }
        splitter.add(std::string_view(piece).substr(0, static_cast<std::size_t>(count)));
    }
    if (!ended) {
        child->kill();
        return true;
    }
    // The end of the output does not prove success, as a helper that fails midway closes the pipe
    // too. Only exit code 0 lets the last record through.
    if (!child->waitFor(std::chrono::seconds(5)) ||
        child->termination() != platform::Termination::exited(0)) {
        return true;
    }
    splitter.finish();
    return true;
}

} // namespace

bool forEachRecord(const std::string& path, std::string_view compression,
                   const std::function<void(const PackageStatusRecords::Record&)>& record) {
    RecordSplitter splitter(record);
    return compression.empty() ? readPlain(path, splitter) : readThroughHelper(path, splitter);
}

} // namespace orvane::PackageListStream
