#pragma once

#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace orvane::testing {

// Stand-in command-line tools for tests: shell scripts or links to real programs, placed
// in a folder that a ToolRunner searches instead of the system's tool folders.
class ToolFolder {
public:
    ToolFolder() = default;
    explicit ToolFolder(const std::filesystem::path& parent) : folder_(parent) {}

    std::string path() const { return folder_.string(); }
    std::string operator/(const std::string& name) const { return folder_ / name; }

    // A tool that runs `body` with /bin/sh; its search path holds only the tool folders,
    // so the body names other programs by their full paths.
    std::string script(const std::string& name, const std::string& body,
                       ::mode_t mode = 0755) const {
        const std::string path = folder_ / name;
        {
            std::ofstream out(path, std::ios::trunc);
            out << "#!/bin/sh\n" << body << "\n";
        }
        ::chmod(path.c_str(), mode);
        return path;
    }

    // A tool that is a real program reached through a symbolic link.
    std::string link(const std::string& name, const std::string& target) const {
        const std::string path = folder_ / name;
        std::filesystem::create_symlink(target, path);
        return path;
    }

private:
    TemporaryFolder folder_;
};

} // namespace orvane::testing
