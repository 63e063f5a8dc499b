#include "OrvaneStorage/Duplicates/DuplicateFinder.hpp"
#include "OrvaneStorage/Duplicates/Internal/GroupComparison.hpp"
#include "Support/TemporaryFolder.hpp"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <numeric>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

constexpr std::size_t kib = 1024;

std::string pattern(std::size_t bytes, char seed) {
    std::string content(bytes, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(seed + static_cast<char>(i % 251));
    }
    return content;
}

// `base` with one byte changed at `at`.
std::string changed(std::string base, std::size_t at) {
    base[at] ^= 1;
    return base;
}

struct ComparisonCase {
    const char* name;
    // The files' contents; none stands for a file that is not open.
    std::vector<std::optional<std::string>> files;
    // For each file, the set it belongs to (the same letter for files alike), or '-' alone.
    std::string sets;
};

// Each file's digest against the letters of its case: none for a file alone, the digest of
// its content for the others, equal only within a set.
void expectSets(const ComparisonCase& test, const std::vector<std::optional<std::string>>& digests,
                const std::vector<std::string>& paths, const std::string& name) {
    ASSERT_EQ(digests.size(), test.files.size()) << name;
    for (std::size_t index = 0; index < digests.size(); ++index) {
        const char set = test.sets[index];
        if (set == '-') {
            EXPECT_EQ(digests[index], std::nullopt) << name << " file " << index;
            continue;
        }
        EXPECT_EQ(digests[index], DuplicateFinder::hash(paths[index])) << name << " file " << index;
        for (std::size_t other = 0; other < digests.size(); ++other) {
            if (test.sets[other] != '-' && other != index) {
                EXPECT_EQ(digests[index] == digests[other], test.sets[other] == set)
                    << name << " files " << index << " and " << other;
            }
        }
    }
}

// The digests of members 0 to `count` - 1 read on as one set, and its parts after it, until
// every set has ended.
std::vector<std::optional<std::string>>
digestsByAdvancing(std::size_t count,
                   const duplicates_detail::GroupComparison::Descriptor& descriptor,
                   const duplicates_detail::GroupComparison::Spread& spread) {
    std::vector<std::size_t> members(count);
    std::iota(members.begin(), members.end(), std::size_t{0});
    duplicates_detail::GroupComparison comparison;
    std::vector<std::optional<std::string>> digests(count);
    auto first = duplicates_detail::GroupComparison::start(members);
    if (!first) {
        return digests;
    }
    std::vector<duplicates_detail::GroupComparison::Alike> sets;
    sets.push_back(std::move(*first));
    while (!sets.empty()) {
        auto outcome = comparison.advance(std::move(sets.back()), descriptor, spread);
        sets.pop_back();
        for (const std::size_t member : outcome.ended) {
            digests[member] = outcome.digest;
        }
        for (auto& part : outcome.going) {
            sets.push_back(std::move(part));
        }
    }
    return digests;
}

TEST(DuplicateGroupComparison, FilesPartAtTheirFirstDifferenceAndAlikeOnesShareTheirDigest) {
    const std::string big = pattern(3 * 1024 * kib, 'r');
    const std::string small = pattern(10 * kib, 's');
    const ComparisonCase cases[] = {
        {"two copies", {small, small}, "aa"},
        {"copies and near copies sharing head and tail",
         {big, changed(big, 300 * kib), big, changed(big, 2 * 1024 * kib), big},
         "a-a-a"},
        {"two pairs that part late",
         {big, changed(big, big.size() - 1), big, changed(big, big.size() - 1)},
         "abab"},
        {"a longer file that begins alike", {small, small + "x", small}, "a-a"},
        {"empty files", {std::string(), std::string()}, "aa"},
        {"one not open", {small, std::nullopt, small}, "a-a"},
        {"all different", {small, changed(small, 0), changed(small, 5000)}, "---"},
        {"many copies", std::vector<std::optional<std::string>>(40, small), std::string(40, 'a')},
    };
    for (const auto& test : cases) {
        testing::TemporaryFolder folder;
        std::vector<platform::FileDescriptor> files;
        std::vector<std::string> paths;
        for (std::size_t index = 0; index < test.files.size(); ++index) {
            const std::string path = folder / std::to_string(index);
            paths.push_back(path);
            if (!test.files[index]) {
                files.emplace_back();
                continue;
            }
            std::ofstream(path, std::ios::binary) << *test.files[index];
            files.emplace_back(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        }
        duplicates_detail::GroupComparison comparison;
        expectSets(test, comparison.compare(files), paths, test.name);
    }
}

TEST(DuplicateGroupComparison, PartsGoOnApartFromWhereTheSetPartedEachOnItsOwnThread) {
    // Three copies of one content, two of another and one alone share their first 200 KiB; a
    // near copy of the first differs in its last byte only. Once the set parts, each part goes
    // on alone on a thread of its own; one copy shrinks before its part is read on.
    const std::string shared = pattern(200 * kib, 'h');
    const std::string first = shared + pattern(824 * kib, 'a');
    const std::string second = shared + pattern(824 * kib, 'b');
    const std::vector<std::string> contents{first,  second,
                                            first,  shared + pattern(824 * kib, 'c'),
                                            second, changed(first, first.size() - 1),
                                            first};
    testing::TemporaryFolder folder;
    std::vector<platform::FileDescriptor> files;
    for (std::size_t index = 0; index < contents.size(); ++index) {
        const std::string path = folder / std::to_string(index);
        std::ofstream(path, std::ios::binary) << contents[index];
        files.emplace_back(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    }
    const duplicates_detail::GroupComparison::Descriptor descriptor = [&files](std::size_t member) {
        return files[member].get();
    };

    duplicates_detail::GroupComparison comparison;
    auto set = duplicates_detail::GroupComparison::start({0, 1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(set);
    auto outcome = comparison.advance(std::move(*set), descriptor);
    EXPECT_EQ(outcome.dropped, (std::vector<std::size_t>{3}));
    EXPECT_TRUE(outcome.ended.empty());
    ASSERT_EQ(outcome.going.size(), 2U);
    std::vector<std::vector<std::size_t>> parts;
    for (const auto& part : outcome.going) {
        parts.push_back(part.members);
        // Read on from where the shared bytes end, not from the start.
        EXPECT_GT(part.offset, 200 * kib);
        EXPECT_EQ(part.offset, outcome.going.front().offset);
    }
    std::sort(parts.begin(), parts.end());
    EXPECT_EQ(parts, (std::vector<std::vector<std::size_t>>{{0, 2, 5, 6}, {1, 4}}));

    ASSERT_EQ(::truncate((folder / "6").c_str(), static_cast<off_t>(first.size() - 1)), 0);
    std::vector<duplicates_detail::GroupComparison::Outcome> ends(outcome.going.size());
    {
        std::vector<std::jthread> threads;
        for (std::size_t index = 0; index < outcome.going.size(); ++index) {
            threads.emplace_back([&, index] {
                duplicates_detail::GroupComparison own;
                auto part = std::move(outcome.going[index]);
                // A part that parts again is read on the same way.
                while (true) {
                    auto step = own.advance(std::move(part), descriptor);
                    auto& end = ends[index];
                    end.ended.insert(end.ended.end(), step.ended.begin(), step.ended.end());
                    end.dropped.insert(end.dropped.end(), step.dropped.begin(), step.dropped.end());
                    if (step.digest) {
                        end.digest = step.digest;
                    }
                    if (step.going.size() != 1) {
                        EXPECT_TRUE(step.going.empty());
                        break;
                    }
                    part = std::move(step.going.front());
                }
            });
        }
    }
    std::map<std::vector<std::size_t>, std::optional<std::string>> digests;
    std::vector<std::size_t> dropped;
    for (auto& end : ends) {
        std::sort(end.ended.begin(), end.ended.end());
        digests[end.ended] = end.digest;
        dropped.insert(dropped.end(), end.dropped.begin(), end.dropped.end());
    }
    std::sort(dropped.begin(), dropped.end());
    EXPECT_EQ(dropped, (std::vector<std::size_t>{5, 6}));
    EXPECT_EQ(digests, (std::map<std::vector<std::size_t>, std::optional<std::string>>{
                           {{0, 2}, DuplicateFinder::hash(folder / "0")},
                           {{1, 4}, DuplicateFinder::hash(folder / "1")}}));
}

TEST(DuplicateGroupComparison, ALargeSetPassesWhatItsMembersShareAndPartsWhereTheyDiffer) {
    // Eighty files of one size share their first 300 KiB. The first is a near copy of the
    // first content that differs late; the others are copies of three contents that part at
    // 300 KiB and 600 KiB, and near copies that differ in their first run, in their last byte
    // and by being a byte short. Runs of members are read on four threads.
    const std::string shared = pattern(300 * kib, 'h');
    const std::string a = shared + pattern(400 * kib, 'a');
    const std::string b = changed(a, 300 * kib + 5);
    const std::string c = changed(a, 600 * kib + 1);
    std::vector<std::string> contents{changed(a, 650 * kib)};
    std::string expected = "-";
    const auto copies = [&](const std::string& content, std::size_t count, char set) {
        contents.insert(contents.end(), count, content);
        expected.append(count, set);
    };
    copies(a, 9, 'a');
    copies(b, 30, 'b');
    copies(c, 30, 'c');
    for (const std::size_t at : {std::size_t{10}, 100 * kib, 299 * kib, a.size() - 1}) {
        contents.push_back(changed(a, at));
        expected += '-';
    }
    contents.push_back(a.substr(0, a.size() - 1));
    expected += '-';
    copies(a, 5, 'a');

    testing::TemporaryFolder folder;
    std::vector<platform::FileDescriptor> files;
    std::vector<std::size_t> members;
    for (std::size_t index = 0; index < contents.size(); ++index) {
        const std::string path = folder / std::to_string(index);
        std::ofstream(path, std::ios::binary) << contents[index];
        files.emplace_back(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        members.push_back(index);
    }
    const duplicates_detail::GroupComparison::Descriptor descriptor = [&files](std::size_t member) {
        return files[member].get();
    };
    const duplicates_detail::GroupComparison::Spread spread =
        [](std::size_t count, const std::function<void(std::size_t)>& each) {
            std::atomic<std::size_t> next{0};
            std::vector<std::jthread> threads;
            for (int thread = 0; thread < 4; ++thread) {
                threads.emplace_back([&] {
                    for (std::size_t run = next++; run < count; run = next++) {
                        each(run);
                    }
                });
            }
        };

    const auto digests = digestsByAdvancing(members.size(), descriptor, spread);
    for (std::size_t index = 0; index < contents.size(); ++index) {
        if (expected[index] == '-') {
            EXPECT_EQ(digests[index], std::nullopt) << "file " << index;
        } else {
            EXPECT_EQ(digests[index], DuplicateFinder::hash(folder / std::to_string(index)))
                << "file " << index;
        }
    }
}

// Runs each part on `threads` threads, or in order on the caller's with none.
duplicates_detail::GroupComparison::Spread spreadOver(int threads) {
    return [threads](std::size_t count, const std::function<void(std::size_t)>& each) {
        std::atomic<std::size_t> next{0};
        const auto take = [&] {
            for (std::size_t part = next++; part < count; part = next++) {
                each(part);
            }
        };
        std::vector<std::jthread> helpers;
        for (int thread = 0; thread < threads; ++thread) {
            helpers.emplace_back(take);
        }
        take();
    };
}

TEST(DuplicateGroupComparison, SmallSetsOfLargeFilesPartWhereTheyDifferPastTheirFirstMiBs) {
    // Past its first 16 MiB a small set that stays whole is compared in windows while its
    // digest follows on another thread: files that part there, in the last bytes or in the
    // last partial page must still part, and copies get the digest of their whole content,
    // whether the digest runs beside the comparison or after it on the same thread.
    const std::size_t mib = 1024 * kib;
    const std::string a = pattern(17 * mib + 123, 'w');
    const std::string b = pattern(a.size(), 'x');
    const ComparisonCase cases[] = {
        {"a pair of copies", {a, a}, "aa"},
        {"parted before the windows", {a, changed(a, 9 * mib), a}, "a-a"},
        {"parted just past 16 MiB", {a, changed(a, 16 * mib + 5)}, "--"},
        {"parted in the last byte", {changed(a, a.size() - 1), a, a}, "-aa"},
        {"two pairs parted in the window",
         {a, changed(a, 16 * mib + 300 * kib), a, changed(a, 16 * mib + 300 * kib)},
         "abab"},
        {"a pair of each of two contents", {a, b, b, a}, "abba"},
    };
    for (const auto& test : cases) {
        testing::TemporaryFolder folder;
        std::vector<platform::FileDescriptor> files;
        std::vector<std::string> paths;
        for (std::size_t index = 0; index < test.files.size(); ++index) {
            paths.push_back(folder / std::to_string(index));
            std::ofstream(paths.back(), std::ios::binary) << *test.files[index];
            files.emplace_back(::open(paths.back().c_str(), O_RDONLY | O_CLOEXEC));
        }
        const duplicates_detail::GroupComparison::Descriptor descriptor =
            [&files](std::size_t member) { return files[member].get(); };
        for (const int threads : {0, 1, 3}) {
            expectSets(test, digestsByAdvancing(files.size(), descriptor, spreadOver(threads)),
                       paths, std::string(test.name) + " on " + std::to_string(threads));
        }
    }
}

} // namespace
} // namespace orvane
