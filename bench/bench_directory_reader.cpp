// Reading a folder of 100,000 entries: the bulk reader (one 256 KiB listing buffer and a
// statx per name, with and without file flags) against a directory stream with one
// fstatat per name.
#include "OrvaneStorage/Scanner/DirectoryReader.hpp"
#include "Platform/FileDescriptor.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int entryCount = 100'000;

// The folder is made once for the whole run and removed at exit.
class SharedFolder {
public:
    SharedFolder() {
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer; path_ is copied only afterwards.
        std::string pattern = std::filesystem::temp_directory_path() / "kestrin-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path_ = pattern;
        const orvane::platform::FileDescriptor dir(
            ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (int i = 0; i < entryCount; ++i) {
            const std::string name = "entry-" + std::to_string(i);
            const int fd = ::openat(dir.get(), name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            if (fd < 0) {
                std::abort();
            }
            ::close(fd);
        }
    }
    ~SharedFolder() {
        // With an error code remove_all reports a failure instead of throwing, which in a
        // destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The folder is made on the first call and then shared, so the benchmarks read the same entries
// and a repeated run does not create them again.
const SharedFolder& folder() {
    static const SharedFolder shared;
    return shared;
}

void readFolder(benchmark::State& state, orvane::ScanBackend backend, orvane::PrivateSizeMode mode,
                orvane::platform::SystemCalls calls = orvane::platform::SystemCalls::real()) {
    // Fetched before the loop, so that making 100,000 files stays out of the measured time.
    const std::string& path = folder().path();
    orvane::DirectoryReader reader(backend, mode, std::move(calls));
    std::vector<orvane::RawEntry> entries;
    for (auto _ : state) {
        // A new descriptor starts at the beginning of the listing, so each iteration reads the
        // whole folder; opening and closing it are part of the time.
        const orvane::platform::FileDescriptor fd(
            ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // The vector is reused between iterations, so read must replace its content: appending
        // would give 200,000 entries on the second pass and end the run here.
        if (reader.read(fd.get(), entries) != 0 || entries.size() != entryCount) {
            state.SkipWithError("read failed");
            // SkipWithError does not leave the loop by itself, so the return is needed.
            return;
        }
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * entryCount);
}

void BM_BulkWithoutFlags(benchmark::State& state) {
    readFolder(state, orvane::ScanBackend::bulk, orvane::PrivateSizeMode::never);
}
void BM_BulkWithFlags(benchmark::State& state) {
    readFolder(state, orvane::ScanBackend::bulk, orvane::PrivateSizeMode::whenShared);
}
// As on a file system whose statx reports no inode flags: one FS_IOC_GETFLAGS per file.
void BM_BulkWithFlagsByIoctl(benchmark::State& state) {
    auto calls = orvane::platform::SystemCalls::real();
    calls.statx = [](int dirFD, const char* name, int flags, unsigned mask, struct statx* out) {
        const int result = ::statx(dirFD, name, flags, mask, out);
        // An empty mask says that no attribute is supported, so the attribute bits carry no
        // information. The result still passes through unchanged.
        out->stx_attributes_mask = 0;
        return result;
    };
    readFolder(state, orvane::ScanBackend::bulk, orvane::PrivateSizeMode::whenShared, calls);
}
// Uses the same size mode as BM_BulkWithoutFlags, so the two differ only in the backend.
void BM_ReaddirFstatat(benchmark::State& state) {
    readFolder(state, orvane::ScanBackend::stat, orvane::PrivateSizeMode::never);
}

// Wall time sets the iteration count and the item rate, so time spent waiting in the kernel counts
// too.
BENCHMARK(BM_BulkWithoutFlags)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BulkWithFlags)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BulkWithFlagsByIoctl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReaddirFstatat)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
