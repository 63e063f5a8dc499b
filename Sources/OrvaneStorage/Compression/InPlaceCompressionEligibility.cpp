/*
 * Judges which files may be compressed in place and searches the index for those that would save
 * most. The path tests work on text and on folder lists, which join fixed names mapped to this
 * system with the sync clients' folders. `candidates` applies the same tests and then goes on in
 * order of cost: file status and flags, the declined list, the volume's file system and last a
 * sample of the content. `refusal` is the separate, stricter answer that comes with a reason to
 * show.
 */
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Compression/InPlaceCompression.hpp"
#include "OrvaneStorage/Compression/Internal/PathText.hpp"
#include "OrvaneStorage/Compression/Internal/RatioSampler.hpp"
#include "OrvaneStorage/Index/FileFilter.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "Platform/AsciiCase.hpp"
#include "Platform/FileAttributes.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/MountTable.hpp"
#include "Platform/PlaceMap.hpp"
#include "Platform/ResolvedPath.hpp"
#include "Platform/SyncClientFolders.hpp"
#include "Platform/TransparentCompression.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace orvane::InPlaceCompression {

namespace {

// The smallest estimated saving in bytes, 256 KiB, that makes a file a candidate; exactly this
// much is enough.
constexpr std::int64_t leastSaving = 262'144;
// Passed to the index query. The tests in `candidates` only take away from what the query returns,
// so a rejected row is not replaced by another.
constexpr std::int64_t candidateRows = 5000;

// Matched case-sensitively anywhere in the path with a slash added at its end. The closing slash
// of a pattern ties it to the end of a path component, so ".app/" does not match "my.application".
constexpr std::array<std::string_view, 17> managedPatterns{".photoslibrary/",
                                                           ".musiclibrary/",
                                                           ".tvlibrary/",
                                                           ".imovielibrary/",
                                                           ".aplibrary/",
                                                           ".fcpbundle/",
                                                           ".pvm/",
                                                           ".vmwarevm/",
                                                           ".utm/",
                                                           ".avd/",
                                                           ".app/",
                                                           ".framework/",
                                                           "/.git/",
                                                           "/.Spotlight-V100/",
                                                           "/.android/avd/",
                                                           "/Docker.raw",
                                                           "/Containers/com.docker.docker/"};

// These catch names whose extension is not in the table: "data.db-wal" ends in the extension
// "db-wal", which `alwaysWrittenFormats` does not list, but matches "-wal".
constexpr std::array<std::string_view, 5> alwaysWrittenEndings{"-wal", "-shm", "-journal",
                                                               ".sqlite-wal", ".sqlite-shm"};

std::string fileName(const std::string& path) {
    return PathUtil::lastComponent(path);
}

std::string extension(const std::string& path) {
    return PathText::lowerExtension(path);
}

// The slash test keeps siblings with a common beginning apart: for the folder "/home/u/Box" (11
// characters), "/home/u/Boxes" has an "e" at index 11 and is not below it. `folder` must come
// without a closing slash.
bool isSameOrBelow(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

std::vector<std::string> joined(const std::string& home,
                                std::initializer_list<std::string_view> relative) {
    std::vector<std::string> folders;
    for (const std::string_view name : relative) {
        folders.push_back(home + "/" + std::string(name));
    }
    return folders;
}

// `folders` followed by the folders the sync clients here keep in step with a server,
// which are found in the clients' own configuration as well as by their default names.
std::vector<std::string> withSyncClientFolders(std::vector<std::string> folders,
                                               const platform::PlaceMap& places) {
    for (std::string& folder : platform::SyncClientFolders::of(places)) {
        // A client's folder can be in the fixed list and in its configuration too; the exact text
        // comparison keeps it from being listed twice.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(std::move(folder));
        }
    }
    return folders;
}

// The text tests of `mayBeWorthIt`, with the folders to leave out already gathered.
bool mayBeWorthItOutside(const std::string& path, const std::string& home,
                         const std::vector<std::string>& leftOut) {
    const std::string ext = extension(path);
    // Only the last component is tested for a leading dot, so a file with a plain name inside a
    // hidden folder gets past this line.
    if (packedFormats().contains(ext) || vmFormats().contains(ext) || isAlwaysWritten(path) ||
        isManaged(path) || fileName(path).starts_with(".")) {
        return false;
    }
    for (const std::string& folder : leftOut) {
        if (isSameOrBelow(path, folder)) {
            return false;
        }
    }
    // The added slash rules out `home` itself and a neighbour such as "/home/u2" when `home` is
    // "/home/u".
    return path.starts_with(home + "/");
}

// Kept apart from the path test so that a search over many files can gather the folders once and
// reuse them.
std::vector<std::string> leftOutFolders(const std::string& home,
                                        const std::vector<std::string>& excluded) {
    std::vector<std::string> folders = excludedRoots(home);
    folders.insert(folders.end(), excluded.begin(), excluded.end());
    return folders;
}

} // namespace

// Formats whose content is already compressed as a rule, so a second compression gains little.
// Lookups need a lower-case extension, which `extension` supplies.
const std::unordered_set<std::string>& packedFormats() {
    static const std::unordered_set<std::string> formats{
        "zip",  "gz",   "tgz",  "bz2",   "tbz",     "xz",   "txz",  "7z",   "rar",   "zst",
        "lz4",  "lzma", "z",    "sit",   "sitx",    "cab",  "dmg",  "xip",  "pkg",   "mpkg",
        "ipa",  "apk",  "aab",  "aar",   "jar",     "war",  "ear",  "whl",  "nupkg", "crx",
        "xpi",  "jpg",  "jpeg", "png",   "gif",     "webp", "heic", "heif", "avif",  "jxl",
        "jp2",  "mp4",  "m4v",  "mov",   "mkv",     "avi",  "webm", "wmv",  "flv",   "3gp",
        "hevc", "mts",  "m2ts", "mp3",   "m4a",     "m4b",  "aac",  "ogg",  "oga",   "opus",
        "flac", "alac", "wma",  "docx",  "xlsx",    "pptx", "docm", "xlsm", "pptm",  "odt",
        "ods",  "odp",  "key",  "pages", "numbers", "epub", "kmz",  "woff", "woff2", "pdf",
        "swf",  "br",   "gpg",  "pgp",   "age"};
    return formats;
}

// Unlike the packed formats, which only keep a file out of the search, these also make `refusal`
// turn an item down.
const std::unordered_set<std::string>& vmFormats() {
    static const std::unordered_set<std::string> formats{"vmdk", "vdi", "vhd", "vhdx", "qcow2",
                                                         "hdd",  "hds", "utm", "raw"};
    return formats;
}

const std::unordered_set<std::string>& alwaysWrittenFormats() {
    static const std::unordered_set<std::string> formats{
        "sqlite",     "sqlite3",      "sqlitedb",    "db",           "db3",  "realm",
        "ldb",        "mdb",          "accdb",       "ibd",          "frm",  "myd",
        "myi",        "wal",          "shm",         "journal",      "log",  "pst",
        "ost",        "olk15message", "sparseimage", "sparsebundle", "part", "partial",
        "crdownload", "download",     "swp",         "swap"};
    return formats;
}

// A lookup succeeds only for the exact text, so rewording a reason here must go together with the
// place that produces it.
const std::set<std::string>& lastingReasons() {
    static const std::set<std::string> reasons{
        "the system stores it as it is: it does not shrink enough",
        "it would shrink by less than 10%",
        "it shares its blocks with another copy (a reflink clone), so compressing would not free "
        "space",
        "it has a resource fork, which is where the system keeps compressed data"};
    return reasons;
}

// A path at or below one of these gets a refusal, whereas `excludedRoots` feeds the search tests.
std::vector<std::string> cloudRoots(const std::string& home) {
    const auto places = platform::PlaceMap::forHome(home);
    return withSyncClientFolders(
        places.folders(joined(home, {"Library/Mobile Documents", "Library/CloudStorage", "Dropbox",
                                     "Google Drive", "OneDrive", "Box", "Box Sync", "pCloud Drive",
                                     "Creative Cloud Files", "MEGA"})),
        places);
}

std::vector<std::string> excludedRoots(const std::string& home) {
    // The library folder's parts live apart here (caches, data, configuration, state,
    // the trash and sandboxed applications' data), so each place of them joins it.
    const auto places = platform::PlaceMap::forHome(home);
    return withSyncClientFolders(
        places.folders(
            joined(home, {"Library", "Library/Caches", "Library/Application Support",
                          "Library/Preferences", "Library/Logs", "Library/Containers", ".Trash",
                          "Dropbox", "Google Drive", "OneDrive", "Box", "Box Sync", "pCloud Drive",
                          "Creative Cloud Files", "Yandex.Disk.localized", "MEGA", "Sync"})),
        places);
}

std::optional<std::string> refusal(const std::string& path, const std::string& home) {
    // Tested before the home folder, because a sync folder may lie outside it and its items should
    // then get the sync reason.
    for (const std::string& cloud : cloudRoots(home)) {
        if (isSameOrBelow(path, cloud)) {
            return "It is in a folder a cloud service syncs; compressing would upload it again.";
        }
    }
    if (!path.starts_with(home + "/")) {
        return "Only items inside your home folder are compressed.";
    }
    // An AppImage is this system's single-file app, already a compressed image.
    if (path.ends_with(".app") || path.find(".app/") != std::string::npos ||
        path.ends_with(".AppImage")) {
        return "Apps are left as they are; the system already stores its own apps compressed.";
    }
    // ".app/" is among the managed patterns too, so the app test above has to come first for an
    // app to get its own reason.
    if (isManaged(path) || vmFormats().contains(extension(path))) {
        return "It belongs to a library, virtual machine, emulator or repository that its app "
               "manages as a whole.";
    }
    return std::nullopt;
}

// Gathers the folder list anew for each path, which is fine for a single question; a loop should
// gather it once, as `candidates` does.
bool mayBeWorthIt(const std::string& path, const std::string& home,
                  const std::vector<std::string>& excluded) {
    return mayBeWorthItOutside(path, home, leftOutFolders(home, excluded));
}

bool isAlwaysWritten(const std::string& path) {
    if (alwaysWrittenFormats().contains(extension(path))) {
        return true;
    }
    // Lower-cased first because the endings are in lower case: "DATA.DB-WAL" must match "-wal" as
    // well.
    const std::string name = platform::asciiLowercased(fileName(path));
    return std::any_of(alwaysWrittenEndings.begin(), alwaysWrittenEndings.end(),
                       [&](std::string_view ending) { return name.ends_with(ending); });
}

bool isManaged(const std::string& path) {
    // With the slash added, a managed folder matches like the files in it: "/home/u/vm.pvm"
    // becomes "/home/u/vm.pvm/", which contains ".pvm/".
    const std::string probe = path + "/";
    return std::any_of(
        managedPatterns.begin(), managedPatterns.end(),
        [&](std::string_view pattern) { return probe.find(pattern) != std::string::npos; });
}

std::string fsType(const std::string& path) {
    // The mount table names mounts by their link-free paths.
    const auto resolved = platform::resolvedPath(path);
    // A path that cannot be resolved gives the empty type, which `supportsCompression` answers
    // with false.
    if (!resolved) {
        return {};
    }
    return platform::MountTable::fileSystemTypeOf(*resolved);
}

bool supportsCompression(const std::string& fileSystemType) {
    return fileSystemType == platform::TransparentCompression::compressingFileSystem;
}

std::optional<std::string> volumeRefusal(const std::string& fileSystemType) {
    if (supportsCompression(fileSystemType)) {
        return std::nullopt;
    }
    // The words of the per-file skip, said of the whole item before anything runs.
    return "Its disk (" + fileSystemType + ") does not support compression.";
}

std::optional<double> sampleRatio(const std::string& path) {
    RatioSampler sampler;
    return sampler.ratio(path);
}

std::int64_t estimatedAllocation(double ratio, std::int64_t length, std::int64_t allocated) {
    const auto compressed = static_cast<std::int64_t>(ratio * static_cast<double>(length));
    // Rounds up to whole 4 KiB blocks: ratio 0.5 of 10,000 bytes is 5,000, then (5,000 + 4,095) /
    // 4,096 gives 2 blocks, or 8,192 bytes.
    const std::int64_t rounded = (compressed + 4095) / 4096 * 4096;
    // A sparse file can occupy less than its length, so without this cap the estimate could exceed
    // the present allocation and the saving turn negative.
    return std::min(rounded, allocated);
}

std::vector<CompressionCandidate>
candidates(const StorageIndex& index, const std::string& home,
           const std::vector<std::string>& excluded,
           const std::map<std::string, CompressionDecline>& declined,
           const std::set<std::string>& openFiles, int limit,
           const std::function<void(int, int)>& progress) {
    // The index may lag behind the disk, so its rows only preselect; link count, type, owner and
    // size are read again from the file below.
    const std::vector<IndexedItem> rows =
        index.filesMatching(FileFilter::largestAllocatedBelow(home, minSize, candidateRows));
    // A rewrite replaces one path only. Where another name or copy still holds the old blocks,
    // they stay in use and no space is freed.
    const ItemFlags unwanted{ItemFlags::hardLinked, ItemFlags::mayShareBlocks, ItemFlags::dataless};
    // Gathered once: the sync clients' folders come from their configuration files.
    const std::vector<std::string> leftOut = leftOutFolders(home, excluded);
    // The pointers refer into `rows`, which is const and lives to the end of the function, so they
    // stay valid.
    std::vector<const IndexedItem*> kept;
    for (const IndexedItem& row : rows) {
        if (mayBeWorthItOutside(row.path, home, leftOut) && row.linkCount <= 1 &&
            row.flags.isDisjoint(unwanted) && !openFiles.contains(row.path)) {
            kept.push_back(&row);
        }
    }
    const int n = static_cast<int>(kept.size());
    const uid_t user = ::getuid();
    const auto& calls = *platform::SystemCalls::shared();
    std::map<dev_t, bool> volumeCompresses;
    RatioSampler sampler;
    std::vector<CompressionCandidate> found;
    for (int i = 0; i < n; ++i) {
        // Reported before each file, from 0 to n - 1, with the closing call after the loop giving
        // n of n. With nothing kept, the one call is 0 of 0.
        if (progress) {
            progress(i, n);
        }
        const std::string& path = kept[static_cast<std::size_t>(i)]->path;
        struct stat status {};
        // lstat does not follow links, so a symbolic link fails the regular-file test instead of
        // standing for its target.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_nlink != 1 || status.st_uid != user) {
            continue;
        }
        platform::FileAttributes attributes;
        // An immutable or append-only file cannot be replaced by a rename, and one already
        // compressed has nothing left to gain.
        if (platform::examineAt(calls, AT_FDCWD, path.c_str(), attributes) == 0 &&
            (attributes.flags & (platform::FileFlag::immutable | platform::FileFlag::appendOnly |
                                 platform::FileFlag::compressed)) != 0) {
            continue;
        }
        if (status.st_size > maxSize) {
            continue;
        }
        // A decline counts only while size and modification second both still match; a file that
        // has changed since is judged afresh.
        if (const auto decline = declined.find(path);
            decline != declined.end() && decline->second.size == status.st_size &&
            decline->second.modified == status.st_mtim.tv_sec) {
            continue;
        }
        // Inserting false first tells whether the device is new, so the path is resolved and the
        // mount table asked once per device and not for each file.
        auto [volume, isNew] = volumeCompresses.try_emplace(status.st_dev, false);
        if (isNew) {
            volume->second = supportsCompression(fsType(path));
        }
        if (!volume->second) {
            continue;
        }
        // Comes after the other tests because it has to read file content. A ratio of exactly 0.85
        // still passes.
        const std::optional<double> ratio = sampler.ratio(path);
        if (!ratio || *ratio > maxRatio) {
            continue;
        }
        // On Linux st_blocks counts units of 512 bytes, whatever the block size of the file
        // system.
        const std::int64_t allocated = static_cast<std::int64_t>(status.st_blocks) * 512;
        const std::int64_t estimated = estimatedAllocation(*ratio, status.st_size, allocated);
        // A good ratio is not enough for a small file: 1 MiB fully allocated at 0.80 is estimated
        // at 839,680 bytes and saves 208,896, too little, while 2 MiB at the same ratio saves
        // 417,792 and is kept.
        if (allocated - estimated < leastSaving) {
            continue;
        }
        found.push_back(CompressionCandidate{
            .path = path,
            .logicalSize = status.st_size,
            .allocatedSize = allocated,
            .modified = Date(static_cast<double>(status.st_mtim.tv_sec)),
            .estimatedAllocated = estimated,
            .expandedAfterCompression = std::nullopt,
        });
    }
    if (progress) {
        progress(n, n);
    }
    // Stable, so files with equal savings keep the order in which the index returned them.
    std::stable_sort(found.begin(), found.end(),
                     [](const CompressionCandidate& a, const CompressionCandidate& b) {
                         return a.estimatedSaving() > b.estimatedSaving();
                     });
    // A negative limit counts as zero; cast directly to the unsigned type, -1 would become a huge
    // number and lift the limit.
    if (found.size() > static_cast<std::size_t>(std::max(limit, 0))) {
        found.resize(static_cast<std::size_t>(std::max(limit, 0)));
    }
    return found;
}

} // namespace orvane::InPlaceCompression
