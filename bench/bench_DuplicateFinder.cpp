// The duplicate finder on a synthetic tree, for bench_duplicates.sh.
//
//   bench_DuplicateFinder make TREE SEED FILES GROUPS   make the tree
//   bench_DuplicateFinder recordings TREE SEED FILES GROUPS
//                                                      make a tree of look-alike recordings
//   bench_DuplicateFinder index DATA TREE              scan the tree into an index in DATA
//   bench_DuplicateFinder find DATA TREE RUNS [GROUPS] find its duplicates RUNS times, and
//                                                      write the last run's groups to GROUPS
//
// The tree holds FILES files of mixed sizes (most small, some of a few hundred KiB, a few of
// several MiB), sizes drawn from a coarse set so that many files share a size without sharing
// content, and GROUPS duplicate groups of two to four copies, some of them large files whose
// copies differ only in the middle. The recordings are FILES files of 3 MiB that all share
// their first and last 256 KiB (as recordings of one device share their headers and
// trailers), and GROUPS of them get one or two copies.
#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneStorage/Duplicates/DuplicateFinder.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Scanner/StorageScanner.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::int64_t bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return 0;
}

std::int64_t sizeFor(std::mt19937_64& random) {
    const auto roll = random() % 1000;
    if (roll < 959) {
        return static_cast<std::int64_t>(1 + random() % 16) * 2048; // 2 to 32 KiB
    }
    if (roll < 999) {
        return static_cast<std::int64_t>(1 + random() % 32) * 16384; // up to 512 KiB
    }
    return static_cast<std::int64_t>(1 + random() % 8) * 1048576; // up to 8 MiB
}

void writeContent(const fs::path& path, std::int64_t size, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::string content(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i + 8 <= content.size(); i += 8) {
        const std::uint64_t word = random();
        std::memcpy(content.data() + i, &word, 8);
    }
    std::ofstream(path, std::ios::binary) << content;
}

int make(const fs::path& tree, std::uint64_t seed, int files, int groups) {
    std::mt19937_64 random(seed);
    std::vector<fs::path> made;
    std::vector<std::int64_t> sizes;
    for (int i = 0; i < files; ++i) {
        const fs::path folder =
            tree / ("d" + std::to_string(i % 97)) / ("s" + std::to_string(i % 13));
        fs::create_directories(folder);
        const fs::path path = folder / ("f" + std::to_string(i) + ".bin");
        const std::int64_t size = sizeFor(random);
        writeContent(path, size, random());
        made.push_back(path);
        sizes.push_back(size);
    }
    for (int g = 0; g < groups; ++g) {
        const std::size_t source = random() % made.size();
        const int copies = 1 + static_cast<int>(random() % 3);
        for (int c = 0; c < copies; ++c) {
            const fs::path copy = tree / "copies" / ("g" + std::to_string(g)) /
                                  ("copy" + std::to_string(c) + made[source].extension().string());
            fs::create_directories(copy.parent_path());
            fs::copy_file(made[source], copy, fs::copy_options::overwrite_existing);
            // Some large copies differ in the middle only: equal samples, different files.
            if (sizes[source] > 1048576 && c == 0 && g % 4 == 0) {
                std::fstream patch(copy, std::ios::binary | std::ios::in | std::ios::out);
                patch.seekp(sizes[source] / 2);
                patch.put('!');
            }
        }
    }
    std::printf("made %d files and %d groups in %s\n", files, groups, tree.c_str());
    return 0;
}

int recordings(const fs::path& tree, std::uint64_t seed, int files, int groups) {
    constexpr std::int64_t size = 3 * 1048576;
    constexpr std::int64_t shared = 262144;
    std::mt19937_64 random(seed);
    const auto words = [&random](std::int64_t count) {
        std::string bytes(static_cast<std::size_t>(count), '\0');
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const std::uint64_t word = random();
            std::memcpy(bytes.data() + i, &word, 8);
        }
        return bytes;
    };
    const std::string head = words(shared);
    const std::string tail = words(shared);
    std::vector<fs::path> made;
    for (int i = 0; i < files; ++i) {
        const fs::path folder = tree / ("session" + std::to_string(i % 20));
        fs::create_directories(folder);
        const fs::path path = folder / ("take" + std::to_string(i) + ".wav");
        std::ofstream(path, std::ios::binary) << head << words(size - 2 * shared) << tail;
        made.push_back(path);
    }
    for (int g = 0; g < groups; ++g) {
        const fs::path& source = made[static_cast<std::size_t>(g) % made.size()];
        const int copies = 1 + static_cast<int>(random() % 2);
        for (int c = 0; c < copies; ++c) {
            const fs::path copy =
                tree / "copies" / ("g" + std::to_string(g)) / ("copy" + std::to_string(c) + ".wav");
            fs::create_directories(copy.parent_path());
            fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        }
    }
    std::printf("made %d recordings and %d groups in %s\n", files, groups, tree.c_str());
    return 0;
}

int index(const fs::path& data, const fs::path& tree) {
    auto storage = std::make_shared<orvane::StorageIndex>(orvane::AppPaths(data));
    const orvane::StorageScanner scanner(storage, orvane::ScanBackend::bulk);
    const auto summary =
        scanner.scanSync(orvane::ScanRequest{.kind = orvane::ScanKind::custom,
                                             .roots = {fs::canonical(tree).string()},
                                             .minIndexedFileSize = 0});
    std::printf("indexed %lld rows\n", static_cast<long long>(storage->itemCount()));
    (void)summary;
    return 0;
}

// One path a line, the groups parted by an empty line, as jdupes prints them.
void writeGroups(const fs::path& file, const std::vector<orvane::DuplicateGroup>& groups) {
    std::ofstream out(file);
    for (const auto& group : groups) {
        for (const auto& item : group.files) {
            out << item.path << '\n';
        }
        out << '\n';
    }
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

int find(const fs::path& data, const fs::path& tree, int runs, const fs::path& groupsFile) {
    const orvane::StorageIndex storage{orvane::AppPaths(data)};
    const std::string under = fs::canonical(tree).string();
    for (int run = 0; run < runs; ++run) {
        const std::int64_t readBefore = bytesRead();
        const auto start = std::chrono::steady_clock::now();
        const auto groups = orvane::DuplicateFinder::find(storage, under, 1);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::int64_t read = bytesRead() - readBefore;
        std::int64_t wasted = 0;
        std::size_t files = 0;
        for (const auto& group : groups) {
            wasted += group.wastedBytes();
            files += group.files.size();
        }
        std::printf("seconds=%.4f groups=%zu files=%zu wasted=%lld read=%lld\n", seconds,
                    groups.size(), files, static_cast<long long>(wasted),
                    static_cast<long long>(read));
        if (run + 1 == runs && !groupsFile.empty()) {
            writeGroups(groupsFile, groups);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "make" && argc == 6) {
            return make(argv[2], std::strtoull(argv[3], nullptr, 10), std::atoi(argv[4]),
                        std::atoi(argv[5]));
        }
        if (mode == "recordings" && argc == 6) {
            return recordings(argv[2], std::strtoull(argv[3], nullptr, 10), std::atoi(argv[4]),
                              std::atoi(argv[5]));
        }
        if (mode == "index" && argc == 4) {
            return index(argv[2], argv[3]);
        }
        if (mode == "find" && (argc == 5 || argc == 6)) {
            return find(argv[2], argv[3], std::atoi(argv[4]), argc == 6 ? argv[5] : "");
        }
        std::fprintf(
            stderr,
            "usage: %s make|recordings TREE SEED FILES GROUPS | index DATA TREE | find DATA TREE "
            "RUNS [GROUPS]\n",
            argv[0]);
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
