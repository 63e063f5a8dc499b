#pragma once

#include "Support/BuiltProgram.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <string_view>

namespace orvane::testing {

// A copy of a program of this build that every user can reach and run, for a test that runs
// it as another user: the build folder may lie below a folder only its owner can enter (root's
// home is 0700). The copy lies in a fresh folder of the temporary folder, made at test time and
// removed with the object. The project's libraries are linked in, so the program is all it
// needs.
class ReachableProgram {
public:
    explicit ReachableProgram(std::string_view name) {
        namespace fs = std::filesystem;
        constexpr auto everyoneEnters = fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec;
        fs::permissions(folder_.path(), everyoneEnters);
        path_ = folder_.path() / name;
        fs::copy_file(builtProgram(name), path_);
        fs::permissions(path_, everyoneEnters);
    }

    const std::filesystem::path& path() const { return path_; }

private:
    TemporaryFolder folder_;
    std::filesystem::path path_;
};

} // namespace orvane::testing
