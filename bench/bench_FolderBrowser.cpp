// The Disk screen's folder browser over a storage index of about 300,000 entries, offscreen, on
// the real model and backend:
//   - BM_FirstLevel: from opening the storage side and the Disk screen to the first painted
//     level of the browser (the scanned roots as rows, and their treemap);
//   - BM_OpenFolder: from opening a folder of 450 subfolders (the model lists 400) to its first
//     page of 100 rows and its treemap painted;
//   - BM_RefreshKeepsRows and BM_RowsMadeAnew: a refresh that changes nothing, which keeps the
//     page's 100 rows, against making those rows anew (what each refresh cost before rows were
//     kept by item);
//   - BM_RefreshWithDeclines: the same refresh with 20,000 files in the compression's declined
//     list (every row asks whether it offers compression), against BM_DeclinesFileRead, one
//     read of that list (what each row cost before the model kept the list in memory).
// Each run reports the process's peak resident size so far. The index (296,466 rows, every file
// at least 1 MiB as after a real scan) is written with the index's own writer in a child
// process, so the peak is the screen's own; the folder is removed at the end.
#include "OrvaneApp/Design/TreemapView.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/AppModelServicesFactory.hpp"
#include "OrvaneApp/Views/Disk/BrowserRow.hpp"
#include "OrvaneApp/Views/Disk/FolderBrowser.hpp"
#include "OrvaneApp/Views/Disk/StorageView.hpp"
#include "OrvaneCharge/PrivilegedShellRunner.hpp"
#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneStorage/Compression/CompressionDeclines.hpp"
#include "OrvaneStorage/Index/ScanRootRecord.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"

#include <QApplication>
#include <QImage>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orvane::AppModel;
using orvane::BrowserRow;
using orvane::FolderBrowser;
using orvane::StorageView;

constexpr const char* rootNames[] = {"Documents", "Downloads", "Projects", "Pictures", "Music",
                                     "Videos",    "src",       ".cache",   ".local",   ".config"};
constexpr const char* innerNames[] = {"src",  "build",  "node_modules", ".git",   "target",
                                      "dist", "assets", "docs",         "vendor", "tests"};
constexpr const char* extensions[] = {".dat", ".mkv", ".zip", ".iso", ".log", ".o"};
constexpr int outerFolders = 30;   // per root
constexpr int filesPerFolder = 96; // per inner folder, one inner folder per inner name
constexpr int wideFolders = 450;   // in Projects/wide
constexpr int filesPerWideFolder = 20;
constexpr std::int64_t mebibyte = 1 << 20;

// Writes the rows of one scan root with the index's own writer, as a walk would: every row
// staged, then the root committed with its record. Folders carry the sums beneath them.
// Every file is at least 1 MiB, as in an index of a real scan, whose smaller files are only
// counted in their folders.
class RootWriter {
public:
    RootWriter(orvane::StorageIndex& index, std::int64_t rows)
        : index_(index), nextID_(index.reserveIDs(rows)) {}

    struct Totals {
        std::int64_t logical = 0;
        std::int64_t allocated = 0;
        std::int64_t files = 0;

        Totals& operator+=(const Totals& other) {
            logical += other.logical;
            allocated += other.allocated;
            files += other.files;
            return *this;
        }
    };

    std::int64_t reserve() { return nextID_++; }

    Totals file(std::int64_t parent, const fs::path& path, std::mt19937_64& random) {
        orvane::IndexedItem item = row(reserve(), parent, path, orvane::ItemKind::file);
        item.allocatedSize = mebibyte * std::uniform_int_distribution<std::int64_t>(1, 64)(random);
        item.logicalSize = item.allocatedSize - 4096 * (item.id % 200);
        item.privateSize = item.allocatedSize;
        const Totals totals{item.logicalSize, item.allocatedSize, 1};
        stage(std::move(item));
        return totals;
    }

    void folder(std::int64_t id, std::optional<std::int64_t> parent, const fs::path& path,
                const Totals& totals) {
        stage(folderRow(id, parent, path, totals));
    }

    void commit(std::int64_t id, const fs::path& path, const Totals& totals) {
        flush();
        const orvane::ScanRootRecord record{
            path.string(), orvane::ScanKind::custom, orvane::Date::now(), 1.0, nextID_ - id, 0};
        index_.commitStaging(folderRow(id, std::nullopt, path, totals), record);
    }

private:
    static orvane::IndexedItem row(std::int64_t id, std::optional<std::int64_t> parent,
                                   const fs::path& path, orvane::ItemKind kind) {
        orvane::IndexedItem item;
        item.id = id;
        item.parentID = parent;
        item.path = path.string();
        item.name = path.filename().string();
        item.kind = kind;
        item.dev = 1;
        item.inode = static_cast<std::uint64_t>(id);
        item.modified = orvane::Date(1'760'000'000);
        item.scannedAt = orvane::Date::now();
        return item;
    }
    static orvane::IndexedItem folderRow(std::int64_t id, std::optional<std::int64_t> parent,
                                         const fs::path& path, const Totals& totals) {
        orvane::IndexedItem item = row(id, parent, path, orvane::ItemKind::directory);
        item.logicalSize = totals.logical;
        item.allocatedSize = totals.allocated;
        item.fileCount = totals.files;
        return item;
    }
    void stage(orvane::IndexedItem item) {
        batch_.push_back(std::move(item));
        if (batch_.size() == 4000) {
            flush();
        }
    }
    void flush() {
        index_.stage(batch_);
        batch_.clear();
    }

    orvane::StorageIndex& index_;
    std::int64_t nextID_;
    std::vector<orvane::IndexedItem> batch_;
};

// Ten roots of 30 folders of ten folders of 96 files, and in Projects a folder "wide" of 450
// folders of 1 to 20 files: 296,466 rows. The folders are made on disk too (empty), so that
// the watcher and the action rules meet real folders.
std::int64_t writeIndex(orvane::StorageIndex& index, const fs::path& home) {
    std::mt19937_64 random(42);
    constexpr std::int64_t rowsPerRoot =
        1 + outerFolders * (1 + std::ssize(innerNames) * (1 + filesPerFolder));
    constexpr std::int64_t wideRows = 1 + wideFolders * (1 + filesPerWideFolder);
    for (const char* rootName : rootNames) {
        const bool projects = std::string_view(rootName) == "Projects";
        RootWriter writer(index, rowsPerRoot + (projects ? wideRows : 0));
        const fs::path root = home / rootName;
        const std::int64_t rootID = writer.reserve();
        RootWriter::Totals rootTotals;
        for (int outer = 0; outer < outerFolders; ++outer) {
            const fs::path outerPath = root / ("d" + std::to_string(outer));
            const std::int64_t outerID = writer.reserve();
            RootWriter::Totals outerTotals;
            for (const char* innerName : innerNames) {
                const fs::path innerPath = outerPath / innerName;
                fs::create_directories(innerPath);
                const std::int64_t innerID = writer.reserve();
                RootWriter::Totals innerTotals;
                for (int file = 0; file < filesPerFolder; ++file) {
                    innerTotals +=
                        writer.file(innerID,
                                    innerPath / ("f" + std::to_string(file) +
                                                 extensions[file % std::ssize(extensions)]),
                                    random);
                }
                writer.folder(innerID, outerID, innerPath, innerTotals);
                outerTotals += innerTotals;
            }
            writer.folder(outerID, rootID, outerPath, outerTotals);
            rootTotals += outerTotals;
        }
        if (projects) {
            const fs::path widePath = root / "wide";
            const std::int64_t wideID = writer.reserve();
            RootWriter::Totals wideTotals;
            for (int wide = 0; wide < wideFolders; ++wide) {
                const fs::path folder = widePath / ("w" + std::to_string(wide));
                fs::create_directories(folder);
                const std::int64_t folderID = writer.reserve();
                RootWriter::Totals totals;
                for (int file = 0; file < 1 + (wide * 7) % filesPerWideFolder; ++file) {
                    totals += writer.file(folderID, folder / ("f" + std::to_string(file) + ".dat"),
                                          random);
                }
                writer.folder(folderID, wideID, folder, totals);
                wideTotals += totals;
            }
            writer.folder(wideID, rootID, widePath, wideTotals);
            rootTotals += wideTotals;
        }
        writer.commit(rootID, root, rootTotals);
    }
    return index.itemCount();
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peakResidentKiB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A temporary folder holding a home and a data folder whose storage index holds the home's
// ten roots.
class IndexedHome {
public:
    IndexedHome() {
        std::string pattern = (fs::temp_directory_path() / "kestrin-bench-disk-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        folder_ = pattern;
        // The rows are made in a child process, so that the peak resident size of this one
        // is the screen's alone.
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(makeIndex());
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            fs::remove_all(folder_);
            throw std::runtime_error("the index could not be made");
        }
    }
    ~IndexedHome() { fs::remove_all(folder_); }
    IndexedHome(const IndexedHome&) = delete;
    IndexedHome& operator=(const IndexedHome&) = delete;

    const fs::path& folder() const { return folder_; }
    fs::path home() const { return folder_ / "home"; }
    orvane::AppPaths paths() const { return orvane::AppPaths(folder_ / "data" / "Kestrin"); }

private:
    int makeIndex() const {
        try {
            const auto start = std::chrono::steady_clock::now();
            paths().ensure();
            orvane::StorageIndex index(paths());
            const std::int64_t rows = writeIndex(index, home());
            std::fprintf(stderr, "index of %lld rows written in %.1f s\n",
                         static_cast<long long>(rows), secondsSince(start));
            return rows > 0 ? 0 : 1;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
    }

    fs::path folder_;
};

// The application model over the indexed home, built as the application builds it, with the
// system's clock; every other place lies in the bench's folder.
class DiskSession {
public:
    explicit DiskSession(const IndexedHome& indexed) {
        orvane::AppModelServicesSetup setup;
        setup.paths = indexed.paths();
        setup.home = indexed.home().string();
        const fs::path& folder = indexed.folder();
        fs::create_directories(folder / "machine");
        setup.chargePaths = orvane::ChargeControlPaths{
            .bundledDaemon = folder / "app" / "kestrin-charged",
            .installedDaemon = folder / "libexec" / "kestrin-charged",
            .launchDaemonPlist = folder / "units" / "kestrin-charged.service",
            .statusFile = folder / "lib" / "charge-status.json",
            .configDirectory = folder / "lib" / "shared",
            .logFile = folder / "log" / "kestrin-charged.log",
        };
        setup.administratorRunner = std::make_shared<orvane::PrivilegedShellRunner>();
        setup.machineRoot = folder / "machine";
        setup.clock = clock_.dateClock();
        model_ = std::make_unique<AppModel>(orvane::makeAppModelServices(setup), clock_);
    }
    ~DiskSession() {
        // The model's background work finishes before the model goes, so no run overlaps the next.
        settle();
        model_.reset();
    }
    DiskSession(const DiskSession&) = delete;
    DiskSession& operator=(const DiskSession&) = delete;

    AppModel& model() { return *model_; }

    // Waits until the background work has ended and its results are applied.
    static void settle() {
        // Applying a result may start more work; the rounds end when applying started none.
        auto* pool = QThreadPool::globalInstance();
        for (;;) {
            pool->waitForDone();
            QCoreApplication::processEvents();
            if (pool->activeThreadCount() == 0) {
                QCoreApplication::processEvents();
                if (pool->activeThreadCount() == 0) {
                    return;
                }
            }
        }
    }

private:
    orvane::SystemAppClock clock_;
    std::unique_ptr<AppModel> model_;
};

// Runs the event loop until `done` holds; false when two minutes pass first.
bool waitUntil(const std::function<bool()>& done) {
    QTimer wake; // the loop also wakes without events, to look at the clock
    wake.start(50);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The browser shows `rows` rows whose first item's path starts with `under`, and its treemap.
bool levelShown(const FolderBrowser& browser, std::size_t rows, const std::string& under) {
    return !browser.isHidden() && browser.rows().size() == rows &&
           browser.rows().front()->row().item.path.starts_with(under) &&
           browser.treemap() != nullptr && !browser.treemap()->sortedItems().empty();
}

void paint(QWidget& widget) {
    QImage frame(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
}

void reportMemory(benchmark::State& state) {
    state.counters["peak_rss_MiB"] = static_cast<double>(peakResidentKiB()) / 1024.0;
}

void firstLevel(benchmark::State& state, const IndexedHome& indexed) {
    for (auto _ : state) {
        DiskSession session(indexed);
        const auto start = std::chrono::steady_clock::now();
        session.model().startStorage();
        StorageView view(session.model());
        view.resize(1300, 1000);
        view.show();
        FolderBrowser& browser = *view.browser();
        if (!waitUntil([&] {
                return levelShown(browser, std::size(rootNames), indexed.home().string());
            })) {
            state.SkipWithError("the scanned roots were not shown");
            return;
        }
        paint(browser);
        state.SetIterationTime(secondsSince(start));
    }
    reportMemory(state);
}

// A session with the Disk screen open on the scanned roots, settled.
struct OpenScreen {
    explicit OpenScreen(const IndexedHome& indexed) : session(indexed), view(session.model()) {
        session.model().startStorage();
        view.resize(1300, 1000);
        view.show();
        DiskSession::settle();
    }
    FolderBrowser& browser() { return *view.browser(); }
    orvane::IndexedItem wide(const IndexedHome& indexed) {
        return session.model()
            .storage()
            .index->item((indexed.home() / "Projects" / "wide").string())
            .value();
    }

    DiskSession session;
    StorageView view;
};

void openFolder(benchmark::State& state, const IndexedHome& indexed) {
    OpenScreen screen(indexed);
    const auto wide = screen.wide(indexed);
    for (auto _ : state) {
        screen.session.model().index().browseRoot();
        DiskSession::settle();
        const auto start = std::chrono::steady_clock::now();
        screen.session.model().index().browse(wide);
        if (!waitUntil([&] { return levelShown(screen.browser(), 100, wide.path + "/"); })) {
            state.SkipWithError("the wide folder was not shown");
            return;
        }
        paint(screen.browser());
        state.SetIterationTime(secondsSince(start));
    }
    reportMemory(state);
}

void refreshKeepsRows(benchmark::State& state, const IndexedHome& indexed) {
    OpenScreen screen(indexed);
    screen.session.model().index().browse(screen.wide(indexed));
    DiskSession::settle();
    const auto kept = screen.browser().rows();
    for (auto _ : state) {
        screen.browser().rebuild();
    }
    if (screen.browser().rows() != kept) {
        state.SkipWithError("the rows were made anew");
    }
    reportMemory(state);
}

// A declined list of 20,000 files, among them every folder of Projects/wide, as a long use of
// the compression leaves it; removed with the object.
class DeclinedList {
public:
    explicit DeclinedList(const IndexedHome& indexed)
        : path_(indexed.paths().root / "compress-declined.json") {
        orvane::JSONValue::Object declined;
        const auto add = [&declined](const fs::path& file, std::int64_t size) {
            declined.emplace(file.string(), orvane::JSONValue::from(orvane::CompressionDecline{
                                                size, 1'760'000'000, "did not shrink enough"}));
        };
        for (int wide = 0; wide < wideFolders; ++wide) {
            add(indexed.home() / "Projects" / "wide" / ("w" + std::to_string(wide)), 4096);
        }
        for (int file = 0; std::ssize(declined) < 20'000; ++file) {
            add(indexed.home() / "Documents" / "old" / ("f" + std::to_string(file) + ".log"),
                mebibyte + file);
        }
        FILE* out = std::fopen(path_.c_str(), "w");
        if (out == nullptr) {
            throw std::runtime_error("the declined list could not be written");
        }
        const std::string text = orvane::JSONValue(std::move(declined)).serialized();
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    ~DeclinedList() { fs::remove(path_); }
    DeclinedList(const DeclinedList&) = delete;
    DeclinedList& operator=(const DeclinedList&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void refreshWithDeclines(benchmark::State& state, const IndexedHome& indexed) {
    const DeclinedList declined(indexed);
    OpenScreen screen(indexed);
    if (!screen.session.model().jobs().compressionJob().declined) {
        state.SkipWithError("the declined list was not read");
        return;
    }
    screen.session.model().index().browse(screen.wide(indexed));
    DiskSession::settle();
    for (auto _ : state) {
        screen.browser().rebuild();
    }
    reportMemory(state);
}

void declinesFileRead(benchmark::State& state, const IndexedHome& indexed) {
    const DeclinedList declined(indexed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvane::CompressionDeclines(declined.path().string()).load());
    }
}

void rowsMadeAnew(benchmark::State& state, const IndexedHome& indexed) {
    OpenScreen screen(indexed);
    screen.session.model().index().browse(screen.wide(indexed));
    DiskSession::settle();
    std::vector<orvane::BrowseRow> rows;
    for (const auto* row : screen.browser().rows()) {
        rows.push_back(row->row());
    }
    QWidget list;
    for (auto _ : state) {
        std::vector<std::unique_ptr<BrowserRow>> made;
        for (const auto& row : rows) {
            made.push_back(std::make_unique<BrowserRow>(screen.session.model(), row,
                                                        orvane::BrowserRowActions{}, &list));
        }
    }
    reportMemory(state);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    try {
        const IndexedHome indexed; // before Qt starts a thread, for the child's sake
        QApplication application(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RegisterBenchmark(
            "BM_FirstLevel", [&indexed](benchmark::State& state) { firstLevel(state, indexed); })
            ->Iterations(1)
            ->Repetitions(7)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            "BM_OpenFolder", [&indexed](benchmark::State& state) { openFolder(state, indexed); })
            ->Iterations(1)
            ->Repetitions(7)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_RefreshKeepsRows", [&indexed](benchmark::State& state) {
            refreshKeepsRows(state, indexed);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_RowsMadeAnew", [&indexed](benchmark::State& state) {
            rowsMadeAnew(state, indexed);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_RefreshWithDeclines", [&indexed](benchmark::State& state) {
            refreshWithDeclines(state, indexed);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_DeclinesFileRead", [&indexed](benchmark::State& state) {
            declinesFileRead(state, indexed);
        })->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_FolderBrowser: %s\n", error.what());
        return 1;
    }
    return 0;
}
