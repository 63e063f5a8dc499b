#include "OrvaneStorage/Duplicates/DuplicateFinder.hpp"

#include "OrvaneStorage/Content/UnicodeText.hpp"
#include "OrvaneStorage/Index/FileFilter.hpp"
#include "Platform/FileDescriptor.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <thread>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace orvane::DuplicateFinder {

const std::array<std::string_view, 14> byDesign{
    "/node_modules/", "/.git/",          "/.venv/",     "/venv/",   "/site-packages/",
    "/.build/",       "/DerivedData/",   "/target/",    "/Pods/",   ".app/",
    ".framework/",    ".photoslibrary/", ".xcarchive/", "/.Trash/",
};

namespace {

constexpr std::size_t chunkBytes = 1048576;
// The first look at a file, far cheaper than its sample.
constexpr std::int64_t headBytes = 4096;

struct DigestFree {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

// A file's SHA-256, whole or sampled, through one reused 1 MiB buffer.
class FileHasher {
public:
    struct Result {
        std::string digest;
        // The bytes fed were the whole file, so its whole digest is this one.
        bool wholeFile = false;
    };

    FileHasher() : buffer_(chunkBytes), context_(EVP_MD_CTX_new()) {}

    // With `headOnly`, only the first `limit` bytes are fed.
    std::optional<Result> digest(const std::string& path, std::optional<std::int64_t> limit,
                                 bool headOnly = false) {
        // Not following a link and not blocking, so a FIFO or device put in a file's place
        // cannot redirect or hang the search.
        const platform::FileDescriptor fd(
            ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            context_ == nullptr || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
            return std::nullopt;
        }
        bool wholeFile = false;
        if (!limit) {
            while (true) {
                const ssize_t got = readOnce(fd.get(), buffer_.size());
                if (got < 0) {
                    return std::nullopt;
                }
                if (got == 0) {
                    break;
                }
                feed(got);
            }
            wholeFile = true;
        } else {
            const auto window =
                static_cast<std::size_t>(std::clamp<std::int64_t>(*limit, 0, chunkBytes));
            const ssize_t first = readOnce(fd.get(), window);
            if (first < 0) {
                return std::nullopt;
            }
            feed(first);
            if (!headOnly && status.st_size > 2 * *limit) {
                if (::lseek(fd.get(), status.st_size - *limit, SEEK_SET) < 0) {
                    return std::nullopt;
                }
                const ssize_t last = readOnce(fd.get(), window);
                if (last < 0) {
                    return std::nullopt;
                }
                feed(last);
            } else {
                wholeFile = first == status.st_size;
            }
            // A head-only digest covering the whole file is still not a sample digest.
            wholeFile = wholeFile && !headOnly;
        }
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), bytes, &length) != 1) {
            return std::nullopt;
        }
        static constexpr char digits[] = "0123456789abcdef";
        std::string text;
        text.reserve(length * 2);
        for (unsigned int i = 0; i < length; ++i) {
            text += digits[bytes[i] >> 4];
            text += digits[bytes[i] & 0x0F];
        }
        return Result{std::move(text), wholeFile};
    }

private:
    ssize_t readOnce(int fd, std::size_t count) {
        ssize_t got = 0;
        do {
            got = ::read(fd, buffer_.data(), count);
        } while (got < 0 && errno == EINTR);
        return got;
    }

    void feed(ssize_t count) {
        EVP_DigestUpdate(context_.get(), buffer_.data(), static_cast<std::size_t>(count));
    }

    std::vector<unsigned char> buffer_;
    std::unique_ptr<EVP_MD_CTX, DigestFree> context_;
};

// Runs `work(i, hasher)` for every i below `count` on up to the machine's cores, each worker
// with its own hasher; returns when all are done. Small batches run on the calling thread.
template <typename Work> void forEachInParallel(std::size_t count, Work work) {
    constexpr std::size_t smallestParallelBatch = 4;
    const std::size_t workers =
        std::min<std::size_t>(count, std::max(1U, std::thread::hardware_concurrency()));
    if (count < smallestParallelBatch || workers < 2) {
        FileHasher hasher;
        for (std::size_t i = 0; i < count; ++i) {
            work(i, hasher);
        }
        return;
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            FileHasher hasher;
            for (std::size_t i = next++; i < count; i = next++) {
                work(i, hasher);
            }
        });
    }
}

bool isByDesign(const std::string& path) {
    return std::any_of(byDesign.begin(), byDesign.end(), [&](std::string_view fragment) {
        return path.find(fragment) != std::string::npos;
    });
}

// "report copy.pdf", "report (2).pdf", "report másolat.pdf", "Track 01.mp3".
bool hasCopyName(const std::string& lowercasedPath) {
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where{};
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(R"(( copy|\(\d+\)| másolat| \d+)\.[a-z0-9]+$)"), 0, where,
            status));
        return U_SUCCESS(status) ? std::move(compiled) : nullptr;
    }();
    if (pattern == nullptr) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(lowercasedPath);
    const std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    return U_SUCCESS(status) && matcher != nullptr && matcher->find(status) && U_SUCCESS(status);
}

// Rows in first-met order of their key, with the positions of each key's rows.
template <typename Key> struct Buckets {
    std::vector<Key> order;
    std::unordered_map<Key, std::vector<IndexedItem>> rows;

    void add(const Key& key, IndexedItem item) {
        auto [entry, inserted] = rows.try_emplace(key);
        if (inserted) {
            order.push_back(key);
        }
        entry->second.push_back(std::move(item));
    }
};

} // namespace

std::optional<std::string> hash(const std::string& path, std::optional<std::int64_t> limit) {
    FileHasher hasher;
    auto result = hasher.digest(path, limit);
    if (!result) {
        return std::nullopt;
    }
    return std::move(result->digest);
}

std::tuple<int, Date, std::size_t> keepRank(const IndexedItem& item) {
    const std::string lower = UnicodeText::lowercased(item.path);
    int rank = 0;
    if (lower.find("/downloads/") != std::string::npos ||
        lower.find("/desktop/") != std::string::npos) {
        rank += 2;
    }
    if (hasCopyName(lower)) {
        rank += 3;
    }
    if (lower.find("/tmp/") != std::string::npos || lower.find("/temp/") != std::string::npos) {
        rank += 1;
    } else if (lower.find("/backup") != std::string::npos) {
        rank += 1;
    }
    return {rank, item.modified, UnicodeText::characterCount(item.path)};
}

std::vector<IndexedItem> filesSharingASize(const StorageIndex& index, std::string_view under,
                                           std::int64_t minSize, std::int64_t limit) {
    return index.filesMatching(FileFilter::sharingALogicalSizeBelow(under, minSize, limit));
}

std::vector<DuplicateGroup> find(const StorageIndex& index, std::string_view under,
                                 std::int64_t minSize, const PathTest& excluding,
                                 const CancelTest& isCancelled, const Progress& progress) {
    const auto cancelled = [&] { return isCancelled && isCancelled(); };
    Buckets<std::int64_t> sizes;
    for (IndexedItem& row : filesSharingASize(index, under, minSize, candidateLimit)) {
        if (isByDesign(row.path) || (excluding && excluding(row.path))) {
            continue;
        }
        sizes.add(row.logicalSize, std::move(row));
    }
    std::int64_t total = 0;
    std::erase_if(sizes.order, [&](std::int64_t size) {
        const auto count = static_cast<std::int64_t>(sizes.rows[size].size());
        if (count > 1) {
            total += count;
            return false;
        }
        return true;
    });

    std::vector<DuplicateGroup> groups;
    std::int64_t done = 0;
    for (const std::int64_t size : sizes.order) {
        if (cancelled()) {
            break;
        }
        // Hard links are one file: only the first name of each counts, and none is opened.
        std::vector<IndexedItem> rows;
        std::unordered_set<std::string> identities;
        for (IndexedItem& row : sizes.rows[size]) {
            if (identities.insert(std::to_string(row.dev) + ":" + std::to_string(row.inode))
                    .second) {
                rows.push_back(std::move(row));
            } else {
                ++done;
            }
        }
        if (rows.size() < 2) {
            continue;
        }
        // A file whose first bytes no other file of its size shares cannot be a copy, so its
        // sample is never read; the rest are sampled side by side. The rows are then met in
        // order, as if one by one.
        std::vector<std::optional<FileHasher::Result>> heads(rows.size());
        forEachInParallel(rows.size(), [&](std::size_t i, FileHasher& hasher) {
            heads[i] = hasher.digest(rows[i].path, headBytes, true);
        });
        std::unordered_map<std::string, int> headCounts;
        for (const auto& head : heads) {
            if (head) {
                ++headCounts[head->digest];
            }
        }
        std::vector<std::size_t> worthSampling;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (heads[i] && headCounts[heads[i]->digest] > 1) {
                worthSampling.push_back(i);
            }
        }
        std::vector<std::optional<FileHasher::Result>> sampled(rows.size());
        forEachInParallel(worthSampling.size(), [&](std::size_t k, FileHasher& hasher) {
            const std::size_t i = worthSampling[k];
            sampled[i] = hasher.digest(rows[i].path, sampleBytes);
        });
        Buckets<std::string> samples;
        std::unordered_map<std::string, std::string> wholeDigests; // path → digest
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ++done;
            if (progress) {
                progress(done, total);
            }
            if (const auto& sample = sampled[i]) {
                if (sample->wholeFile) {
                    wholeDigests.emplace(rows[i].path, sample->digest);
                }
                samples.add(sample->digest, std::move(rows[i]));
            }
        }
        bool stopped = false;
        for (const std::string& sample : samples.order) {
            const auto& candidates = samples.rows[sample];
            if (candidates.size() < 2) {
                continue;
            }
            // Asked before each whole file, in order; the files asked for are then read side by
            // side, and those already read count when the answer turns to stop.
            std::size_t admitted = 0;
            while (admitted < candidates.size() && !cancelled()) {
                ++admitted;
            }
            stopped = admitted < candidates.size();
            std::vector<std::optional<std::string>> fullDigests(admitted);
            forEachInParallel(admitted, [&](std::size_t i, FileHasher& hasher) {
                if (const auto known = wholeDigests.find(candidates[i].path);
                    known != wholeDigests.end()) {
                    fullDigests[i] = known->second;
                } else if (auto whole = hasher.digest(candidates[i].path, std::nullopt)) {
                    fullDigests[i] = std::move(whole->digest);
                }
            });
            Buckets<std::string> fulls;
            for (std::size_t i = 0; i < admitted; ++i) {
                if (fullDigests[i]) {
                    fulls.add(*fullDigests[i], candidates[i]);
                }
            }
            for (const std::string& digest : fulls.order) {
                auto& files = fulls.rows[digest];
                if (files.size() < 2) {
                    continue;
                }
                std::stable_sort(files.begin(), files.end(),
                                 [](const IndexedItem& a, const IndexedItem& b) {
                                     return keepRank(a) < keepRank(b);
                                 });
                const std::int64_t groupSize = files.front().logicalSize;
                groups.push_back(DuplicateGroup{groupSize, digest, std::move(files)});
            }
            if (stopped) {
                break;
            }
        }
        if (stopped) {
            break;
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        return a.wastedBytes() > b.wastedBytes();
    });
    return groups;
}

} // namespace orvane::DuplicateFinder
