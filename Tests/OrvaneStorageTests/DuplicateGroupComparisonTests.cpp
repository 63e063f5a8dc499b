#include "OrvaneStorage/Duplicates/DuplicateFinder.hpp"
#include "OrvaneStorage/Duplicates/Internal/GroupComparison.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>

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
        const auto digests = comparison.compare(files);
        ASSERT_EQ(digests.size(), test.files.size()) << test.name;
        for (std::size_t index = 0; index < digests.size(); ++index) {
            const char set = test.sets[index];
            if (set == '-') {
                EXPECT_EQ(digests[index], std::nullopt) << test.name << " file " << index;
                continue;
            }
            EXPECT_EQ(digests[index], DuplicateFinder::hash(paths[index]))
                << test.name << " file " << index;
            for (std::size_t other = 0; other < digests.size(); ++other) {
                if (test.sets[other] != '-' && other != index) {
                    EXPECT_EQ(digests[index] == digests[other], test.sets[other] == set)
                        << test.name << " files " << index << " and " << other;
                }
            }
        }
    }
}

} // namespace
} // namespace orvane
