#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Compression/CompressionCandidate.hpp"
#include "OrvaneStorage/Compression/CompressionDecline.hpp"
#include "OrvaneStorage/Compression/CompressionOutcome.hpp"
#include "OrvaneStorage/Compression/TreeCompressionResult.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

namespace orvane {

class CompressionStop;
class StorageIndex;

// In-place compression: a file is rewritten so that the file system stores it with its
// transparent compression, keeping its path, its bytes as every program reads them, its
// owner, mode, times and user attributes. Here that is btrfs compression: the copy is a new
// hidden file beside the original, marked for compression before its first byte, checked
// byte for byte and renamed over the original. Every other file system cannot compress and
// is refused by name.
//
// Nothing here keeps state between calls besides the constant tables.
namespace InPlaceCompression {

// Limits of the candidate search.
inline constexpr std::int64_t minSize = 1'048'576;
inline constexpr std::int64_t maxSize = 8'589'934'592;
inline constexpr double maxRatio = 0.85;

// Lower-case extensions, without the dot.
const std::unordered_set<std::string>& packedFormats();
const std::unordered_set<std::string>& vmFormats();
const std::unordered_set<std::string>& alwaysWrittenFormats();

// The skip reasons that stay true until the file changes; runs remember such files in
// the declined list.
const std::set<std::string>& lastingReasons();

// Folders a cloud service keeps in step with a server, and folders whose files are never
// worth compressing, below `home`, with their places on this system. Both include the
// folders of the sync clients here, by their default names and as the clients' own
// configuration names them (which may lie outside `home`), so each call reads those files.
std::vector<std::string> cloudRoots(const std::string& home);
std::vector<std::string> excludedRoots(const std::string& home);

// The reason an item may not be compressed at all, judged by its path text, or nothing.
std::optional<std::string> refusal(const std::string& path, const std::string& home);
// Whether a file of this path may be worth compressing, judged by its path text.
bool mayBeWorthIt(const std::string& path, const std::string& home,
                  const std::vector<std::string>& excluded);
// Files that applications keep writing (databases, logs, partial downloads).
bool isAlwaysWritten(const std::string& path);
// Data an application manages as a whole (libraries, virtual machines, repositories).
bool isManaged(const std::string& path);

// The type name of the file system holding `path` (from the mount table), or "" when it
// cannot be told. Only "btrfs" compresses.
std::string fsType(const std::string& path);
bool supportsCompression(const std::string& fileSystemType);
// The refusal of an item on a volume of `fileSystemType` that cannot compress, or nothing.
std::optional<std::string> volumeRefusal(const std::string& fileSystemType);

// Compressed ÷ uncompressed size of samples of the file, compressed with the compressor
// and level the file system uses; nothing for an empty or unreadable file.
std::optional<double> sampleRatio(const std::string& path);

// The estimated allocation after compression: ratio × length, rounded up to 4 KiB, at
// most `allocated`.
std::int64_t estimatedAllocation(double ratio, std::int64_t length, std::int64_t allocated);

// The files below `home` in the index most worth compressing, largest estimated saving
// first, at most `limit`. Throws the index's error when its query fails; every problem
// with a single file skips it.
std::vector<CompressionCandidate>
candidates(const StorageIndex& index, const std::string& home,
           const std::vector<std::string>& excluded,
           const std::map<std::string, CompressionDecline>& declined,
           const std::set<std::string>& openFiles, int limit,
           const std::function<void(int done, int total)>& progress = {});

// Whether some process holds exactly this file open.
using IsOpen = std::function<bool(const std::string& path)>;

// Points of a rewrite at which a test may stop the process, to show that a crash at any
// of them leaves the original whole.
enum class RewriteStep { copyCreated, copyWritten, copyChecked, copyReady, leased, swapped };
struct RewriteHooks {
    std::function<void(RewriteStep)> reached;
};

CompressionOutcome compress(const std::string& path, const IsOpen& isOpen);
CompressionOutcome decompress(const std::string& path, const IsOpen& isOpen);
// Whether the file is marked for compression (the compressed inode flag).
bool isCompressed(const std::string& path);

// Rewrites one file into a compressed (or, with `compressed` false, an uncompressed) copy
// and swaps it in.
// Contract: every answer but `done` leaves the file as it was and no copy behind it; the
// file's path is touched only by the final rename, made under a write lease that fails
// while any other process has the file open.
CompressionOutcome rewrite(const std::string& path, bool compressed, const IsOpen& isOpen,
                           const RewriteHooks& hooks = {});

// Writes a copy of `source` (whose lstat is `st`) to the new file `destination`, marked
// for compression before its first byte, with the source's user attributes, and flushed.
// Nothing on success, else the failure text; a partly written copy is left to the caller.
std::optional<std::string> writeCompressedCopy(const std::string& source,
                                               const std::string& destination,
                                               const struct stat& st);

// Whether the folder's volume has room for a copy of `bytes` plus a 512 MiB margin.
bool hasRoomForCopy(const std::string& folder, std::int64_t bytes);
// Whether both files open and deliver the same bytes.
bool sameContent(const std::string& first, const std::string& second);

// What a tree run may have replaced, for tests; the defaults are the real facilities.
struct TreeRunEnvironment {
    // The current time for progress and checkpoint intervals.
    Clock clock = systemClock();
    // A fresh set of open files, taken at most every 2 seconds.
    std::function<std::set<std::string>()> openFiles;
    // The rewrite of one file in the compress direction.
    std::function<CompressionOutcome(const std::string&, const IsOpen&)> compress;
};

// Compresses every worthwhile regular file below `root` (or `root` alone when it is a
// file). Never fails as a whole; per-file problems end up in the summary.
TreeCompressionResult
compressTree(const std::string& root, const std::string& home, Date now,
             const std::set<std::string>& openFiles, const std::shared_ptr<CompressionStop>& stop,
             const std::function<void(const std::vector<CompressionRecord>&)>& checkpoint,
             double progressEvery,
             const std::function<void(int done, int total, std::int64_t saved)>& progress,
             const TreeRunEnvironment& environment = {});

} // namespace InPlaceCompression
} // namespace orvane
