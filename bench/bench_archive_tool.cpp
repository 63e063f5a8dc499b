// Makes a synthetic folder of mixed files, packs it into an archive, unpacks an archive,
// verifies one against its folder, or hashes files with the archive's digest helper, for
// bench/bench_archive.sh to compare with tar and xz, pixz and sha256sum.
//
//   bench_archive_tool make <folder> <seed> <mebibytes> [<small files> [<sparse GiB>]]
//   bench_archive_tool pack <parent> <item> <archive>
//   bench_archive_tool create <home> <item path>
//   bench_archive_tool unpack <archive> <destination>
//   bench_archive_tool extract <archive>
//   bench_archive_tool verify <archive> <parent>
//   bench_archive_tool hash <folder>
//   bench_archive_tool idle
//
// make adds, when asked, a disk image of that apparent size holding 16 MiB of data in 1 MiB
// extents, the rest holes. Packing sizes and keys its stream as creation does; create is the
// whole creation a user runs (walk, pack, check, place, remove the item), and it also prints
// on standard error how long each of its phases took, so that a serial phase shows.
// Every command but make prints its wall time in seconds on standard output. unpack only
// decodes and writes the files; extract does what the application does: stages beside the
// archive, checks every digest, puts everything on disk, places it and deletes the archive.

#include "OrvaneStorage/Archive/ArchiveCreation.hpp"
#include "OrvaneStorage/Archive/ArchiveEncoder.hpp"
#include "OrvaneStorage/Archive/ArchiveExtraction.hpp"
#include "OrvaneStorage/Archive/ArchivePlacing.hpp"
#include "OrvaneStorage/Archive/BlockStreamWriter.hpp"
#include "OrvaneStorage/Archive/DirectoryWriter.hpp"
#include "OrvaneStorage/Archive/ZrkArchive.hpp"
#include "Platform/FileDescriptor.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using orvane::platform::FileDescriptor;
namespace Zrk = orvane::ZrkArchive;

constexpr std::size_t mebibyte = 1 << 20;

void writeAll(int fd, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written <= 0) {
            throw std::runtime_error("write failed");
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const FileDescriptor fd(::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) {
        throw std::runtime_error("cannot create " + path);
    }
    writeAll(fd.get(), bytes.data(), bytes.size());
}

// Words in the proportions of prose, so that the text compresses about as real text does.
std::vector<std::uint8_t> textBytes(std::mt19937_64& random, std::size_t count) {
    static const std::vector<std::string> words{
        "the",     "of",      "and",    "archive", "folder",  "to",     "in",     "file",
        "is",      "that",    "for",    "it",      "with",    "as",     "was",    "on",
        "report",  "quarter", "result", "between", "because", "system", "number", "2023",
        "kestrin", "value",   "which",  "their",   "would",   "there",  "about",  "data"};
    std::vector<std::uint8_t> out;
    out.reserve(count + 16);
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::uniform_int_distribution<int> digit(0, 9999);
    while (out.size() < count) {
        const std::string& word = words[pick(random)];
        out.insert(out.end(), word.begin(), word.end());
        if (digit(random) < 300) {
            const std::string number = std::to_string(digit(random));
            out.push_back(' ');
            out.insert(out.end(), number.begin(), number.end());
        }
        out.push_back(digit(random) < 800 ? '\n' : ' ');
    }
    out.resize(count);
    return out;
}

std::vector<std::uint8_t> randomBytes(std::mt19937_64& random, std::size_t count) {
    std::vector<std::uint8_t> out(count + 8);
    for (std::size_t at = 0; at < count; at += 8) {
        const std::uint64_t value = random();
        std::copy_n(reinterpret_cast<const std::uint8_t*>(&value), 8,
                    out.begin() + static_cast<std::ptrdiff_t>(at));
    }
    out.resize(count);
    return out;
}

// About 40 % text in files of 1 KiB to 2 MiB, 40 % incompressible data (as photos, videos and
// archives are) in files of 64 KiB to 64 MiB, 20 % zeros in files of 1 to 32 MiB, in
// folders of about 50 files; then `small` text files of 256 bytes to 32 KiB, as documents and
// source code are, in folders of 200.
void make(const std::string& root, unsigned seed, std::size_t mebibytes, std::size_t small,
          std::uint64_t sparseGiB) {
    std::mt19937_64 random(seed);
    const std::size_t total = mebibytes * mebibyte;
    std::size_t written = 0;
    std::size_t index = 0;
    std::filesystem::create_directories(root);
    while (written < total) {
        const std::string folder = root + "/folder" + std::to_string(index / 50);
        std::filesystem::create_directories(folder);
        const std::size_t share = written * 10 / total; // 0..9
        std::vector<std::uint8_t> bytes;
        std::string name;
        if (share < 4) {
            const auto size =
                std::uniform_int_distribution<std::size_t>(1024, 2 * mebibyte)(random);
            bytes = textBytes(random, std::min(size, total - written));
            name = "notes" + std::to_string(index) + ".txt";
        } else if (share < 8) {
            const auto size =
                std::uniform_int_distribution<std::size_t>(64 * 1024, 64 * mebibyte)(random);
            bytes = randomBytes(random, std::min(size, total - written));
            name = "photo" + std::to_string(index) + ".jpg";
        } else {
            const auto size =
                std::uniform_int_distribution<std::size_t>(mebibyte, 32 * mebibyte)(random);
            bytes.assign(std::min(size, total - written), 0);
            name = "disk" + std::to_string(index) + ".img";
        }
        writeFile(folder + "/" + name, bytes);
        written += bytes.size();
        ++index;
    }
    if (sparseGiB > 0) {
        const std::string path = root + "/images/disk.img";
        std::filesystem::create_directories(root + "/images");
        const FileDescriptor fd(
            ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644));
        const std::uint64_t apparent = sparseGiB * 1024 * mebibyte;
        const auto data = textBytes(random, mebibyte);
        for (std::uint64_t extent = 0; extent < 16; ++extent) {
            const auto offset = static_cast<off_t>(apparent / 16 * extent);
            if (::pwrite(fd.get(), data.data(), data.size(), offset) !=
                static_cast<ssize_t>(data.size())) {
                throw std::runtime_error("cannot write " + path);
            }
        }
        if (::ftruncate(fd.get(), static_cast<off_t>(apparent)) != 0) {
            throw std::runtime_error("cannot size " + path);
        }
    }
    for (std::size_t file = 0; file < small; ++file) {
        const std::string folder = root + "/small" + std::to_string(file / 200);
        std::filesystem::create_directories(folder);
        const auto size = std::uniform_int_distribution<std::size_t>(256, 32 * 1024)(random);
        writeFile(folder + "/note" + std::to_string(file) + ".txt", textBytes(random, size));
    }
}

Zrk::Manifest manifestOf(const std::string& parent, const std::string& item) {
    Zrk::Manifest manifest;
    manifest.app = "Kestrin bench";
    manifest.created = orvane::Date::now();
    manifest.root = item;
    manifest.originalPath = parent + "/" + item;
    manifest.isFolder = true;
    std::function<void(const std::string&)> walk = [&](const std::string& rel) {
        struct stat status {};
        if (::lstat((parent + "/" + rel).c_str(), &status) != 0) {
            throw std::runtime_error("cannot examine " + rel);
        }
        const double m = static_cast<double>(status.st_mtim.tv_sec) +
                         static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
        if (S_ISDIR(status.st_mode)) {
            manifest.folders += 1;
            manifest.entries.push_back({rel, Zrk::Manifest::Kind::folder, 0, m});
            std::vector<std::string> names;
            for (const auto& child : std::filesystem::directory_iterator(parent + "/" + rel)) {
                names.push_back(child.path().filename().string());
            }
            std::sort(names.begin(), names.end());
            for (const auto& name : names) {
                walk(rel + "/" + name);
            }
        } else if (S_ISREG(status.st_mode)) {
            manifest.files += 1;
            manifest.bytes += status.st_size;
            Zrk::Manifest::Entry entry{rel, Zrk::Manifest::Kind::file, status.st_size, m};
            if (const std::int64_t allocated = std::int64_t{status.st_blocks} * 512;
                allocated < status.st_size) {
                entry.a = allocated;
                manifest.format = Zrk::holesFormatVersion;
            }
            manifest.entries.push_back(std::move(entry));
        } else {
            manifest.entries.push_back(
                {rel,
                 S_ISLNK(status.st_mode) ? Zrk::Manifest::Kind::link : Zrk::Manifest::Kind::other,
                 S_ISLNK(status.st_mode) ? status.st_size : 0, m});
        }
    };
    walk(item);
    return manifest;
}

void pack(const std::string& parent, const std::string& item, const std::string& archive) {
    const auto manifest = manifestOf(parent, item);
    const FileDescriptor fd(
        ::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_EXCL | O_CLOEXEC, 0644));
    if (!fd) {
        throw std::runtime_error("cannot create " + archive);
    }
    std::uint64_t expected = 0;
    for (const auto& entry : manifest.entries) {
        expected += static_cast<std::uint64_t>(entry.a.value_or(entry.s));
    }
    orvane::BlockStreamWriter output(fd.get(), orvane::archiveBlockSize, 0, expected);
    output.spillInto(std::filesystem::path(archive).parent_path().string());
    orvane::ArchiveEncoder encoder(output);
    const std::string json = Zrk::encodedManifest(manifest);
    orvane::ArchiveHeader contents;
    contents.append(orvane::FieldKeys::TYP, std::uint64_t{'F'});
    contents.append(orvane::FieldKeys::PAT, std::string(Zrk::manifestPath));
    contents.append(orvane::FieldKeys::MOD, std::uint64_t{0644});
    contents.append(orvane::FieldKeys::DAT, orvane::FieldBlob{json.size()});
    encoder.writeHeader(contents);
    encoder.writeBlob(orvane::FieldKeys::DAT,
                      std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
    orvane::DirectoryWriter::writeDirectoryContents(
        encoder, parent, item,
        *orvane::FieldKeySet::parse(manifest.format >= Zrk::holesFormatVersion
                                        ? Zrk::itemFieldKeysWithHoles
                                        : Zrk::itemFieldKeys),
        {});
    encoder.close();
}

// Writes folders, files and links under a destination, as an unpacking tool does.
class UnpackSink : public orvane::ArchiveStreamProtocol {
public:
    explicit UnpackSink(std::string destination) : destination_(std::move(destination)) {}
    void writeHeader(const orvane::ArchiveHeader& header) override {
        file_.reset();
        const auto path = Zrk::string(header, "PAT").value_or("");
        if (path == Zrk::manifestPath || path.empty() || path.find("..") != std::string::npos) {
            return;
        }
        const std::string target = destination_ + "/" + path;
        switch (Zrk::uint(header, "TYP").value_or(0)) {
        case 'D':
            ::mkdir(target.c_str(), 0755);
            break;
        case 'L':
            ::symlink(Zrk::string(header, "LNK").value_or("").c_str(), target.c_str());
            break;
        case 'F':
            file_.reset(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
            break;
        default:
            break;
        }
    }
    void writeBlob(orvane::FieldKey key, std::span<const std::uint8_t> bytes) override {
        if (key == orvane::FieldKeys::DAT && file_) {
            writeAll(file_.get(), bytes.data(), bytes.size());
        }
    }
    // Only the data of a file with holes is stored; this tool writes it packed, as a plain
    // unpacker would see it, so its time is that of the stored bytes.
    void cancel() override { file_.reset(); }
    void close() override { file_.reset(); }

private:
    std::string destination_;
    FileDescriptor file_;
};

// The time from each phase's first report to the next phase's, and the last's to the end.
class PhaseClock {
public:
    Zrk::Progress progress() {
        return [this](Zrk::Phase phase, std::int64_t, std::int64_t) {
            const std::lock_guard guard(lock_);
            if (phases_.empty() || phases_.back().first != phase) {
                phases_.emplace_back(phase, std::chrono::steady_clock::now());
            }
        };
    }

    std::string summary() {
        const std::lock_guard guard(lock_);
        const auto end = std::chrono::steady_clock::now();
        std::string text = "phases:";
        for (std::size_t index = 0; index < phases_.size(); ++index) {
            const auto until = index + 1 < phases_.size() ? phases_[index + 1].second : end;
            char line[64];
            const std::string_view name = Zrk::rawValue(phases_[index].first);
            std::snprintf(line, sizeof line, " %.*s %.2f s", static_cast<int>(name.size()),
                          name.data(),
                          std::chrono::duration<double>(until - phases_[index].second).count());
            text += line;
        }
        return text;
    }

private:
    std::mutex lock_;
    std::vector<std::pair<Zrk::Phase, std::chrono::steady_clock::time_point>> phases_;
};

double seconds(const std::function<void()>& action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        const std::string command = args.empty() ? "" : args[0];
        if (command == "make" && args.size() >= 4 && args.size() <= 6) {
            make(args[1], static_cast<unsigned>(std::stoul(args[2])), std::stoul(args[3]),
                 args.size() >= 5 ? std::stoul(args[4]) : 0,
                 args.size() == 6 ? std::stoull(args[5]) : 0);
            return 0;
        }
        double time = 0;
        if (command == "idle" && args.size() == 1) {
            // The process with nothing done: the figure memory is measured above.
        } else if (command == "pack" && args.size() == 4) {
            time = seconds([&] { pack(args[1], args[2], args[3]); });
        } else if (command == "create" && args.size() == 3) {
            PhaseClock clock;
            time = seconds([&] {
                const auto result =
                    Zrk::create(args[2], args[1], nullptr, {}, "bench", nullptr, clock.progress());
                if (!result.problems.empty() || !result.removedOriginal) {
                    throw std::runtime_error("the item was not removed completely");
                }
            });
            std::fprintf(stderr, "%s\n", clock.summary().c_str());
        } else if (command == "unpack" && args.size() == 3) {
            time = seconds([&] {
                UnpackSink sink(args[2]);
                Zrk::decode(args[1], sink);
            });
        } else if (command == "extract" && args.size() == 2) {
            time = seconds([&] {
                const auto prepared = Zrk::prepareExtraction(args[1]);
                const auto result = Zrk::finish(prepared, Zrk::ConflictPolicy::keepExisting);
                if (!result.problems.empty() || !result.archiveDeleted) {
                    throw std::runtime_error("the extraction did not place everything");
                }
            });
        } else if (command == "verify" && args.size() == 3) {
            time = seconds(
                [&] { Zrk::verifyAgainstOriginal(args[1], Zrk::readManifest(args[1]), args[2]); });
        } else if (command == "hash" && args.size() == 2) {
            std::vector<std::string> files;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(args[1])) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path().string());
                }
            }
            std::sort(files.begin(), files.end());
            time = seconds([&] {
                for (const auto& file : files) {
                    if (!Zrk::sha256(file)) {
                        throw std::runtime_error("cannot hash " + file);
                    }
                }
            });
        } else {
            std::fprintf(stderr, "usage: see the comment at the top of bench_archive_tool.cpp\n");
            return 2;
        }
        std::printf("%.3f\n", time);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_archive_tool: %s\n", error.what());
        return 1;
    }
}
