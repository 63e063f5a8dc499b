// Builds a synthetic home-like tree, or scans a folder into a fresh storage index, for
// bench/bench_scan.sh to compare against du, ncdu and gdu.
//
//   bench_scan_tree make <folder> <seed> <files> [filesPerFolder, 0 for one folder] [shape]
//   bench_scan_tree scan <folder> [minIndexedFileSize] [repeats] [keep]
//   bench_scan_tree rescan <folder> [minIndexedFileSize] [repeats]
//   bench_scan_tree floor <folder> <threads> [repeats]
//   bench_scan_tree tail <folder> [minIndexedFileSize] [repeats]
//   bench_scan_tree pipe <command> [argument...]
//
// `rescan` scans into one index once, then again `repeats` times, replacing what is there.
// `scan` prints one line per run: seconds until the scan returned, its rows committed and
// current (what the application waits for), processor seconds, entries, rows, the peak
// resident set size and the bytes written: those the process sent to the storage
// (`written_mib`, what the disk takes) and those it handed to write calls (`handed_mib`);
// then a line with `indexes_done_seconds`, from the same start until the index closed, the
// secondary indexes the scan left to build in the background built.
// With `keep` it leaves each index it made in place and prints its folder, for the caller to
// remove outside the time it measures: deleting the file is no part of a scan.
// `make` puts about `filesPerFolder` files (12 unless given) in each folder. Its `shape` is
// `home` (short names, the default) or `varied`: three names in ten 60 to 170 bytes long, one
// in twelve not ASCII, and four folders of 20,000 files (fewer in a small tree), as trees met
// outside the bench have them; the other files are placed as in `home`.
// `floor` only lists and examines every entry, on `threads` threads that take folders from
// one shared stack: what the machine can do at best, the reference line for the scan.
// `tail` scans the folder once, then, `repeats` times, puts the same rows into the staging
// table of a fresh index, and the names of linked files as the walk hands them over, and
// times only what a scan's end costs after its last row: the commit with its path index and
// the rest of those names (and, when it leaves no index waiting, the checkpoint that copies
// it out of the log; otherwise that checkpoint follows the indexes, after the scan
// returned). The floor and that tail together bound the scan.
// `pipe` runs a command as a whole process, its standard output a pipe read as it comes, as a
// shell pipeline would: one line with the seconds from its start until its exit
// (`seconds`), until the last line of its answer had arrived (`answer_seconds`, a line that is
// "}" alone, which ends a pretty-printed JSON document; the exit when none came), its own
// processor seconds and peak resident set size, and the answer's "bytes".

#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Index/WalCheckpointer.hpp"
#include "OrvaneStorage/Scanner/StorageScanner.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/HeapRelease.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <iterator>
#include <malloc.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using orvane::platform::FileDescriptor;

constexpr std::int64_t mebibyte = 1 << 20;

void writeFile(const std::string& path, std::int64_t bytes, const std::string& block) {
    const FileDescriptor fd(::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) {
        throw std::runtime_error("cannot create " + path);
    }
    while (bytes > 0) {
        const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(bytes, block.size()));
        if (::write(fd.get(), block.data(), chunk) != static_cast<ssize_t>(chunk)) {
            throw std::runtime_error("cannot write " + path);
        }
        bytes -= static_cast<std::int64_t>(chunk);
    }
}

void sparseFile(const std::string& path, std::int64_t length) {
    const FileDescriptor fd(::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd || ::ftruncate(fd.get(), length) != 0 || ::pwrite(fd.get(), "x", 1, 0) != 1) {
        throw std::runtime_error("cannot create " + path);
    }
}

enum class TreeShape { home, varied };

TreeShape treeShapeNamed(const std::string& name) {
    if (name == "home") {
        return TreeShape::home;
    }
    if (name == "varied") {
        return TreeShape::varied;
    }
    throw std::invalid_argument("unknown tree shape " + name + " (home or varied)");
}

// Names of the varied shape: `short` stays as it is unless the draw makes it long, not
// ASCII, or both. Long names run to 60 to 170 bytes; the letters that are not ASCII take
// two to four bytes each, so that names of every script's width occur.
class NameStretcher {
public:
    explicit NameStretcher(std::mt19937_64& random) : random_(random) {}

    std::string operator()(std::string name) {
        const bool foreign = uniform(0, 99) < 8;
        const bool long_ = uniform(0, 99) < 30;
        if (foreign) {
            name.insert(0, foreignWords[static_cast<std::size_t>(
                               uniform(0, static_cast<long>(std::size(foreignWords)) - 1))]);
        }
        if (long_) {
            const auto length = static_cast<std::size_t>(uniform(60, 170));
            std::string stretched;
            while (stretched.size() + name.size() < length) {
                stretched += latinWords[static_cast<std::size_t>(
                    uniform(0, static_cast<long>(std::size(latinWords)) - 1))];
                stretched += ' ';
            }
            // Cut at a character's first byte, never inside one.
            std::size_t cut = length > name.size() ? length - name.size() : 0;
            while (cut > 0 && cut < stretched.size() &&
                   (static_cast<unsigned char>(stretched[cut]) & 0xC0) == 0x80) {
                --cut;
            }
            name.insert(0, stretched.substr(0, cut));
        }
        return name;
    }

private:
    static constexpr const char* latinWords[] = {
        "Quarterly", "report",  "final",   "draft",   "(copy)", "meeting", "notes",
        "2024-03-17", "holiday", "photos",  "backup",  "invoice", "v2",     "scan"};
    static constexpr const char* foreignWords[] = {
        "Übersicht ", "résumé-",    "Фотографии ", "日本語の資料 ", "отчёт_",
        "données ",   "κείμενο-",   "写真 ",       "𝄞 música ",    "İstanbul "};

    long uniform(long low, long high) {
        return std::uniform_int_distribution<long>(low, high)(random_);
    }

    std::mt19937_64& random_;
};

// A tree shaped like a developer's home: a few top folders, deep project trees, mostly
// small files, a share of large sparse files, some hundred real 1 MiB files, hard links
// and symbolic links. The same seed and shape give the same tree; the home shape draws
// nothing the varied one adds, so it stays the tree earlier figures were measured on.
int makeTree(const std::string& root, unsigned seed, long files, double filesPerFolder,
             TreeShape shape) {
    std::mt19937_64 random(seed);
    const auto uniform = [&](long low, long high) {
        return std::uniform_int_distribution<long>(low, high)(random);
    };
    // The varied shape's own draws come from a second stream, so that folders and files
    // are placed as in the home shape.
    std::mt19937_64 nameRandom(seed ^ 0x5eedU);
    NameStretcher stretch(nameRandom);
    const bool varied = shape == TreeShape::varied;
    std::filesystem::create_directories(root);

    std::vector<std::string> folders;
    std::vector<int> depths;
    // None per folder: every file in one folder, as a mail store may keep them.
    const auto tops =
        filesPerFolder > 0
            ? std::vector<std::string>{"Documents",    "Downloads", "Projects", ".cache",
                                       ".local/share", "Pictures",  "Music",    ".config",
                                       "src",          "go/pkg/mod"}
            : std::vector<std::string>{"Maildir/cur"};
    for (const std::string& top : tops) {
        folders.push_back(root + "/" + top);
        depths.push_back(1);
        std::filesystem::create_directories(folders.back());
    }
    // About one folder per `filesPerFolder` files; new folders prefer deep parents.
    const long folderCount =
        filesPerFolder > 0 ? static_cast<long>(static_cast<double>(files) / filesPerFolder) : 1;
    while (static_cast<long>(folders.size()) < folderCount) {
        std::size_t parent =
            static_cast<std::size_t>(uniform(0, static_cast<long>(folders.size()) - 1));
        if (depths[parent] < 6 && uniform(0, 3) != 0) {
            parent = folders.size() - 1 -
                     static_cast<std::size_t>(
                         uniform(0, std::min<long>(50, static_cast<long>(folders.size()) - 1)));
        }
        if (depths[parent] >= 16) {
            continue;
        }
        std::string name = "d" + std::to_string(folders.size());
        folders.push_back(folders[parent] + "/" + (varied ? stretch(std::move(name)) : name));
        depths.push_back(depths[parent] + 1);
        std::filesystem::create_directory(folders.back());
    }

    // Wide folders, as a mail store or a photo import makes them, under folders of the tree.
    constexpr long wideFolders = 4;
    const long wideEntries = varied ? std::min<long>(20000, files / (2 * wideFolders)) : 0;
    std::vector<std::string> wide;
    for (long k = 0; k < wideFolders && wideEntries > 0; ++k) {
        wide.push_back(folders[static_cast<std::size_t>(std::uniform_int_distribution<long>(
                           0, static_cast<long>(folders.size()) - 1)(nameRandom))] +
                       "/wide " + std::to_string(k));
        std::filesystem::create_directory(wide.back());
    }

    const std::string block(mebibyte, 'k');
    std::vector<std::string> linkable;
    long realLarge = 0;
    for (long i = 0; i < files; ++i) {
        // Drawn in every shape, so that the home shape's sequence stays as it was.
        const std::string& drawn =
            folders[static_cast<std::size_t>(uniform(0, static_cast<long>(folders.size()) - 1))];
        const std::string& folder =
            i < wideFolders * wideEntries ? wide[static_cast<std::size_t>(i / wideEntries)] : drawn;
        std::string name = "f" + std::to_string(i) + (i % 7 == 0 ? ".json" : ".txt");
        const std::string path = folder + "/" + (varied ? stretch(std::move(name)) : name);
        const long kind = uniform(0, 999);
        if (kind < 10 && !linkable.empty()) { // hard link to an earlier file
            std::filesystem::create_hard_link(linkable[static_cast<std::size_t>(uniform(
                                                  0, static_cast<long>(linkable.size()) - 1))],
                                              path);
        } else if (kind < 20) { // symbolic link, dangling or not
            std::filesystem::create_symlink(kind % 2 == 0 ? "../elsewhere" : folder, path);
        } else if (kind < 45) { // large sparse file, 1 to 64 MiB long
            sparseFile(path, uniform(1, 64) * mebibyte);
        } else if (kind < 47 && realLarge < 400) { // a real 1 MiB file
            writeFile(path, mebibyte, block);
            ++realLarge;
        } else if (kind < 350) {
            writeFile(path, 0, block);
        } else {
            writeFile(path, uniform(1, 6000), block);
        }
        if (i % 97 == 0) {
            linkable.push_back(path);
        }
    }
    std::printf("made %ld files in %zu folders under %s\n", files, folders.size() + wide.size(),
                root.c_str());
    return 0;
}

long peakResidentKiB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Processor seconds of this process so far, user and system.
double processorSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Bytes this process has written so far, from /proc/self/io: `write_bytes`, those sent
// towards the storage (what the index costs the disk), or `wchar`, those handed to write
// calls. Figures that load from elsewhere on the machine does not change.
long long ioCounter(std::string_view wanted) {
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (io == nullptr) {
        return -1;
    }
    long long written = -1;
    char key[32];
    long long value = 0;
    while (std::fscanf(io, "%31s %lld", key, &value) == 2) {
        if (std::string_view(key) == wanted) {
            written = value;
        }
    }
    std::fclose(io);
    return written;
}

// What a scan cost, taken before it starts and printed after it.
struct Counters {
    double processor = processorSeconds();
    long long written = ioCounter("write_bytes:");
    long long handed = ioCounter("wchar:");
};

void printRun(const char* what, double seconds, const orvane::ScanSummary& summary,
              const Counters& before) {
    const Counters after;
    // After the scan: what the heap still holds for the program, and what it keeps of the
    // system's pages in all, free blocks included.
    const struct mallinfo2 heap = ::mallinfo2();
    std::printf("%sseconds=%.4f cpu_seconds=%.4f items=%lld rows=%lld allocated=%lld denied=%lld "
                "peak_rss_kib=%ld written_mib=%.2f handed_mib=%.2f heap_used_mib=%.2f "
                "heap_kept_mib=%.2f\n",
                what, seconds, after.processor - before.processor,
                static_cast<long long>(summary.itemsScanned),
                static_cast<long long>(summary.rowsIndexed),
                static_cast<long long>(summary.allocatedBytes),
                static_cast<long long>(summary.deniedDirectories), peakResidentKiB(),
                static_cast<double>(after.written - before.written) / (1 << 20),
                static_cast<double>(after.handed - before.handed) / (1 << 20),
                static_cast<double>(heap.uordblks + heap.hblkhd) / (1 << 20),
                static_cast<double>(heap.arena + heap.hblkhd) / (1 << 20));
    std::fflush(stdout);
}

std::string temporaryFolder() {
    std::string data =
        (std::filesystem::temp_directory_path() / "kestrin-bench-index-XXXXXX").string();
    if (::mkdtemp(data.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return data;
}

int rescanTree(const std::string& folder, std::int64_t minSize, int repeats) {
    const std::string data = temporaryFolder();
    {
        auto index = std::make_shared<orvane::StorageIndex>(orvane::AppPaths(data));
        const orvane::StorageScanner scanner(index, orvane::ScanBackend::bulk);
        const orvane::ScanRequest request{
            .kind = orvane::ScanKind::custom, .roots = {folder}, .minIndexedFileSize = minSize};
        for (int run = 0; run <= repeats; ++run) {
            const Counters before;
            const auto start = std::chrono::steady_clock::now();
            const orvane::ScanSummary summary = scanner.scanSync(request);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // What the scan left to follow it (the indexes of a first scan) is its own, not
            // the next one's.
            {
                const std::lock_guard gate(index->scanGate());
                index->buildDeferredIndexes();
            }
            printRun(run == 0 ? "first " : "again ", seconds, summary, before);
        }
    }
    std::filesystem::remove_all(data);
    return 0;
}

int scanTree(const std::string& folder, std::int64_t minSize, int repeats, bool keepIndex) {
    for (int run = 0; run < repeats; ++run) {
        const std::string data = temporaryFolder();
        std::chrono::steady_clock::time_point start;
        {
            auto index = std::make_shared<orvane::StorageIndex>(orvane::AppPaths(data));
            const orvane::StorageScanner scanner(index, orvane::ScanBackend::bulk);
            const orvane::ScanRequest request{
                .kind = orvane::ScanKind::custom, .roots = {folder}, .minIndexedFileSize = minSize};
            const Counters before;
            start = std::chrono::steady_clock::now();
            const orvane::ScanSummary summary = scanner.scanSync(request);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            printRun("", seconds, summary, before);
        } // closing the index waits for the indexes the scan left to build
        std::printf("indexes_done_seconds=%.4f\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (keepIndex) {
            std::printf("index=%s\n", data.c_str());
        } else {
            std::filesystem::remove_all(data);
        }
    }
    return 0;
}

int indexTail(const std::string& folder, std::int64_t minSize, int repeats) {
    const std::string scanned = temporaryFolder();
    const orvane::AppPaths scannedPaths(scanned);
    const orvane::ScanRequest request{
        .kind = orvane::ScanKind::custom, .roots = {folder}, .minIndexedFileSize = minSize};
    orvane::IndexedItem root;
    std::optional<orvane::ScanRootRecord> record;
    // The names of linked files the scan's commit writes beside the rows. The walk hands them
    // to the index as it meets them, in batches, and the commit takes the rest; in inode order
    // here, which like the walk's is not the path order the commit writes them in.
    std::vector<orvane::HardLinkName> links;
    {
        auto index = std::make_shared<orvane::StorageIndex>(scannedPaths);
        orvane::StorageScanner(index, orvane::ScanBackend::bulk).scanSync(request);
        root = index->item(folder).value();
        record = index->roots().at(0);
        links = index->hardLinkNames(folder);
        std::sort(links.begin(), links.end(), [](const auto& a, const auto& b) {
            return std::tie(a.dev, a.inode, a.path) < std::tie(b.dev, b.inode, b.path);
        });
    }
    // As many as the walk holds before it hands them over.
    constexpr std::size_t handedAtOnce = 4000;
    const std::size_t handedOver = links.size() - links.size() % handedAtOnce;
    for (int run = 0; run < repeats; ++run) {
        const std::string data = temporaryFolder();
        double rowsSeconds = 0;
        std::int64_t rows = 0;
        const auto start = [&] {
            orvane::StorageIndex index{orvane::AppPaths(data)};
            orvane::Database& db = *index.db();
            // Held from the first staged row, as the walk holds it.
            const std::lock_guard<orvane::ScanGate> gate(index.scanGate());
            const std::string columns = "id, parent, path, name, kind, logical, allocated, "
                                        "private, files, dev, inode, nlink, mtime, flags, scanned";
            db.execute("ATTACH DATABASE ? AS scanned", {scannedPaths.storageIndex().string()});
            db.execute("INSERT INTO staging (" + columns + ") SELECT " + columns +
                           " FROM scanned.items WHERE id != ?",
                       {root.id});
            db.execute("DETACH DATABASE scanned");
            for (std::size_t first = 0; first < handedOver; first += handedAtOnce) {
                index.stageHardLinks(std::span(links).subspan(first, handedAtOnce));
            }
            db.checkpoint(); // as the walk's checkpointer leaves the staged rows
            const auto began = std::chrono::steady_clock::now();
            {
                // As the scan's writer commits and checkpoints: what the commit wrote is left
                // for the checkpoint after the indexes it leaves waiting.
                orvane::WalCheckpointer checkpointer(index);
                index.commitStaging(root, record, std::span(links).subspan(handedOver),
                                    orvane::SecondaryIndexes::afterTheRows);
                if (index.deferredIndexesWaiting()) {
                    checkpointer.leaveTheRestToTheNextCheckpoint();
                }
            }
            rowsSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began)
                              .count();
            // As the walk leaves them when it returns.
            index.buildDeferredIndexesInTheBackground();
            rows = index.itemCount();
            return began;
        }(); // closing the index waits for indexes still being built
        const double indexSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("tail_seconds=%.4f indexes_done_seconds=%.4f rows=%lld\n", rowsSeconds,
                    indexSeconds, static_cast<long long>(rows));
        std::fflush(stdout);
        std::filesystem::remove_all(data);
    }
    std::filesystem::remove_all(scanned);
    return 0;
}

// The least any walk must do: open every folder without following links, list it in large
// batches and examine every name relative to it. Folders go on one stack shared by every
// thread; a thread that runs dry waits until another pushes or all are idle.
class FloorWalk {
public:
    explicit FloorWalk(std::size_t threads) : threads_(threads) {}

    long run(const std::string& root) {
        pending_.push_back(root);
        std::vector<std::thread> workers;
        for (std::size_t k = 0; k < threads_; ++k) {
            workers.emplace_back([this] { work(); });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        return entries_.load();
    }

private:
    void work() {
        std::vector<char> buffer(1 << 18);
        std::vector<std::string> found;
        long entries = 0;
        for (;;) {
            std::string folder;
            {
                std::unique_lock<std::mutex> guard(lock_);
                ++idle_;
                ready_.wait(guard, [&] { return !pending_.empty() || idle_ == threads_; });
                if (pending_.empty()) {
                    ready_.notify_all();
                    break;
                }
                --idle_;
                folder = std::move(pending_.back());
                pending_.pop_back();
            }
            found.clear();
            list(folder, buffer, found, entries);
            if (!found.empty()) {
                const std::lock_guard<std::mutex> guard(lock_);
                for (std::string& path : found) {
                    pending_.push_back(std::move(path));
                }
                ready_.notify_all();
            }
        }
        entries_ += entries;
    }

    static void list(const std::string& folder, std::vector<char>& buffer,
                     std::vector<std::string>& found, long& entries) {
        const FileDescriptor fd(
            ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) {
            return;
        }
        for (;;) {
            const long filled = ::syscall(SYS_getdents64, fd.get(), buffer.data(), buffer.size());
            if (filled <= 0) {
                return;
            }
            for (long offset = 0; offset < filled;) {
                struct Record {
                    ino64_t inode;
                    off64_t next;
                    unsigned short length;
                    unsigned char type;
                    char name[1];
                };
                const auto* record = reinterpret_cast<const Record*>(buffer.data() + offset);
                offset += record->length;
                const std::string_view name(record->name);
                if (name == "." || name == "..") {
                    continue;
                }
                struct statx status {};
                if (::statx(fd.get(), record->name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                            STATX_TYPE | STATX_MODE | STATX_INO | STATX_NLINK | STATX_SIZE |
                                STATX_BLOCKS | STATX_MTIME,
                            &status) != 0) {
                    continue;
                }
                ++entries;
                if (S_ISDIR(status.stx_mode)) {
                    found.push_back(folder + "/" + std::string(name));
                }
            }
        }
    }

    std::size_t threads_;
    std::mutex lock_;
    std::condition_variable ready_;
    std::vector<std::string> pending_;
    std::size_t idle_ = 0;
    std::atomic<long> entries_{0};
};

int floorWalk(const std::string& folder, std::size_t threads, int repeats) {
    for (int run = 0; run < repeats; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const long entries = FloorWalk(threads).run(folder);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("seconds=%.4f items=%ld threads=%zu peak_rss_kib=%ld\n", seconds, entries,
                    threads, peakResidentKiB());
    }
    return 0;
}

int pipeCommand(const std::vector<std::string>& command) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe");
    }
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    const auto began = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(quiet, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    std::string answer;
    std::optional<std::chrono::steady_clock::time_point> answered;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0) {
        answer.append(buffer, static_cast<std::size_t>(got));
        if (!answered && (answer.starts_with("}\n") || answer.find("\n}\n") != std::string::npos)) {
            answered = std::chrono::steady_clock::now();
        }
    }
    ::close(ends[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const auto ended = std::chrono::steady_clock::now();
    const auto seconds = [&](std::chrono::steady_clock::time_point at) {
        return std::chrono::duration<double>(at - began).count();
    };
    const auto cpu = [](const timeval& value) {
        return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
    };
    long long bytes = -1;
    if (const auto at = answer.find("\"bytes\" : "); at != std::string::npos) {
        bytes = std::stoll(answer.substr(at + 10));
    }
    std::printf("seconds=%.4f answer_seconds=%.4f cpu_seconds=%.3f peak_rss_kib=%ld bytes=%lld "
                "status=%d\n",
                seconds(ended), seconds(answered.value_or(ended)),
                cpu(usage.ru_utime) + cpu(usage.ru_stime), usage.ru_maxrss, bytes,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // As the product's executables do.
    orvane::platform::mapLargeBlocksAlone();
    orvane::platform::limitHeapPools(4);
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() >= 4 && args.size() <= 6 && args[0] == "make") {
            return makeTree(args[1], static_cast<unsigned>(std::stoul(args[2])), std::stol(args[3]),
                            args.size() >= 5 ? std::stod(args[4]) : 12.0,
                            args.size() == 6 ? treeShapeNamed(args[5]) : TreeShape::home);
        }
        if (args.size() >= 2 && args.size() <= 5 && args[0] == "scan" &&
            (args.size() < 5 || args[4] == "keep")) {
            const std::int64_t minSize = args.size() >= 3 ? std::stoll(args[2]) : mebibyte;
            const int repeats = args.size() >= 4 ? std::stoi(args[3]) : 1;
            return scanTree(std::filesystem::canonical(args[1]).string(), minSize, repeats,
                            args.size() == 5);
        }
        if (args.size() >= 2 && args.size() <= 4 && args[0] == "rescan") {
            const std::int64_t minSize = args.size() >= 3 ? std::stoll(args[2]) : mebibyte;
            const int repeats = args.size() >= 4 ? std::stoi(args[3]) : 1;
            return rescanTree(std::filesystem::canonical(args[1]).string(), minSize, repeats);
        }
        if (args.size() >= 2 && args.size() <= 4 && args[0] == "tail") {
            const std::int64_t minSize = args.size() >= 3 ? std::stoll(args[2]) : mebibyte;
            const int repeats = args.size() >= 4 ? std::stoi(args[3]) : 1;
            return indexTail(std::filesystem::canonical(args[1]).string(), minSize, repeats);
        }
        if (args.size() >= 2 && args[0] == "pipe") {
            return pipeCommand(std::vector<std::string>(args.begin() + 1, args.end()));
        }
        if (args.size() >= 3 && args.size() <= 4 && args[0] == "floor") {
            const int repeats = args.size() >= 4 ? std::stoi(args[3]) : 1;
            return floorWalk(std::filesystem::canonical(args[1]).string(),
                             std::max<std::size_t>(1, std::stoul(args[2])), repeats);
        }
        std::fprintf(stderr,
                     "usage: %s make <folder> <seed> <files> [filesPerFolder] [home|varied]\n"
                     "       %s scan <folder> [minIndexedFileSize] [repeats] [keep]\n"
                     "       %s rescan <folder> [minIndexedFileSize] [repeats]\n"
                     "       %s floor <folder> <threads> [repeats]\n"
                     "       %s tail <folder> [minIndexedFileSize] [repeats]\n"
                     "       %s pipe <command> [argument...]\n",
                     argv[0], argv[0], argv[0], argv[0], argv[0], argv[0]);
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
