#pragma once

#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <string>

namespace orvane::testing {

// A fake machine root in a temporary folder: "/proc" and "/sys" files written by the test.
class FixtureTree {
public:
    const std::string root() const { return folder_.string(); }

    // Writes `content` to `absolute` ("/proc/stat") below the root, making its folders.
    const FixtureTree& write(const std::string& absolute, const std::string& content) const {
        const auto path = folder_.path() / absolute.substr(1);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        return *this;
    }

    const FixtureTree& makeFolder(const std::string& absolute) const {
        std::filesystem::create_directories(folder_.path() / absolute.substr(1));
        return *this;
    }

    const FixtureTree& link(const std::string& absolute, const std::string& target) const {
        const auto path = folder_.path() / absolute.substr(1);
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::create_symlink(target, path);
        return *this;
    }

    void remove(const std::string& absolute) const {
        std::filesystem::remove_all(folder_.path() / absolute.substr(1));
    }

private:
    TemporaryFolder folder_;
};

} // namespace orvane::testing
