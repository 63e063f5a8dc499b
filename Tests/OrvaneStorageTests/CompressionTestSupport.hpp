#pragma once

#include "OrvaneStorage/Compression/CompressionOutcome.hpp"
#include "Support/TestVolume.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace orvane {

inline void PrintTo(const CompressionOutcome& outcome, std::ostream* out) {
    static constexpr const char* kinds[] = {"done", "skipped", "failed"};
    *out << kinds[static_cast<int>(outcome.kind)] << "(" << outcome.before << ", " << outcome.after
         << ", \"" << outcome.text << "\")";
}

inline std::ostream& operator<<(std::ostream& out, CompressionOutcome::Kind kind) {
    static constexpr const char* kinds[] = {"done", "skipped", "failed"};
    return out << kinds[static_cast<int>(kind)];
}

} // namespace orvane

namespace orvane::testing::compression {

// Helpers of the compression tests; a namespace of their own keeps them apart from the
// archive tests' helpers of the same names.

// Text that compresses well: numbered lines of a few repeating words.
inline std::string compressibleBytes(std::size_t size) {
    std::string text;
    text.reserve(size + 64);
    for (int line = 0; text.size() < size; ++line) {
        text += "line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog\n";
    }
    text.resize(size);
    return text;
}

// Bytes no compressor can shrink, the same for the same seed.
inline std::string randomBytes(std::size_t size, unsigned seed = 7) {
    std::mt19937_64 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline struct stat statusOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

// A volume large enough for the rewrite's free-space margin (512 MiB beyond the file).
inline std::unique_ptr<TestVolume> compressionVolume(TestVolume::Kind kind, std::string& whyNot) {
    TestVolume::Options options;
    options.imageBytes = 2L * 1024 * 1024 * 1024;
    return TestVolume::make(kind, options, whyNot);
}

// The copies a rewrite left behind below `root`: names that begin with ".kestrin-".
inline std::vector<std::string> hiddenCopies(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().filename().string().starts_with(".kestrin-")) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

// A test on a fresh btrfs volume with a home folder on it and an empty folder "docs" in
// that; skips with the reason when no volume can be made.
class OnBtrfsVolume : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        volume = compressionVolume(TestVolume::Kind::btrfs, why);
        if (!volume) {
            GTEST_SKIP() << why;
        }
        home = volume->mountPoint() + "/home";
        folder = home + "/docs";
        std::filesystem::create_directories(folder);
    }

    std::unique_ptr<TestVolume> volume;
    std::string home;
    std::string folder;
};

} // namespace orvane::testing::compression
