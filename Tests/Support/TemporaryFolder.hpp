#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <system_error>

namespace orvane::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder() : TemporaryFolder(std::filesystem::temp_directory_path()) {}
    // The same inside `parent`, for a test that needs a folder outside the temporary one.
    explicit TemporaryFolder(const std::filesystem::path& parent)
        : TemporaryFolder(parent, "kestrin-test-") {}
    // The same named `prefix` and six random characters.
    TemporaryFolder(const std::filesystem::path& parent, const std::string& prefix) {
        std::string pattern = (parent / (prefix + "XXXXXX"));
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    TemporaryFolder(const std::filesystem::path& parent, std::filesystem::perms permissions)
        : TemporaryFolder(parent) {
        std::filesystem::permissions(path_, permissions);
    }
    // A fresh folder that every user can reach, for a test that runs a part as another user:
    // in the temporary folder if others may pass through it and each folder above it, else
    // in /tmp (a TMPDIR may lie below a folder only its owner enters, as root's home is).
    static TemporaryFolder everyoneReaches() {
        const auto temporary = std::filesystem::temp_directory_path();
        return TemporaryFolder(everyonePassesThrough(temporary) ? temporary : "/tmp",
                               std::filesystem::perms(0755));
    }
    // Whether a user other than the owner may pass through `folder` and every folder above it.
    static bool everyonePassesThrough(const std::filesystem::path& folder) {
        std::error_code error;
        for (auto at = std::filesystem::canonical(folder, error); !error; at = at.parent_path()) {
            const auto perms = std::filesystem::status(at, error).permissions();
            if (error ||
                (perms & std::filesystem::perms::others_exec) == std::filesystem::perms::none) {
                return false;
            }
            if (at == at.root_path()) {
                return true;
            }
        }
        return false;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }
    std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }

    void makeFolder(const std::string& relative) const {
        std::filesystem::create_directories(path_ / relative);
    }
    void writeFile(const std::string& relative, std::size_t bytes) const {
        std::ofstream out(path_ / relative, std::ios::binary);
        out << std::string(bytes, 'x');
    }
    // A tree of files, each given by its path and size, the folders that hold them made first.
    void writeFiles(const std::vector<std::pair<std::string, std::size_t>>& files) const {
        for (const auto& [relative, bytes] : files) {
            makeFolder(std::filesystem::path(relative).parent_path().string());
            writeFile(relative, bytes);
        }
    }

private:
    std::filesystem::path path_;
};

} // namespace orvane::testing
