#pragma once

#include "Platform/EntryCalls.hpp"
#include "Platform/FileKey.hpp"
#include "Platform/SystemCalls.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

// Removes a file or a folder tree for good, working only through folder descriptors: it never
// follows a symbolic link, never enters a folder other than the one it examined, and stays
// on the file system of the top entry, so a volume mounted inside the tree is left alone and
// reported. Problems are collected, not thrown: each is one text naming only the entry where
// it happened ("name: message"), at most a little over 50, and whatever could not be removed
// stays, with every folder that still holds it.
class TreeRemoval {
public:
    // Folders deeper than this below the top entry (depth 0) are not entered.
    static constexpr int maximumDepth = 511;
    // Gathering stops after more texts than this.
    static constexpr std::size_t errorLimit = 50;

    explicit TreeRemoval(
        std::shared_ptr<const platform::SystemCalls> calls = platform::SystemCalls::shared(),
        std::shared_ptr<const platform::EntryCalls> entries = platform::EntryCalls::shared());

    // Removes `name` inside the open folder `dirFD`. An entry that is already gone counts as
    // removed. Never throws.
    std::vector<std::string> remove(int dirFD, std::string_view name) const noexcept;
    // The same, setting `keptBytes` to the allocated bytes of the files whose names it removed
    // while another name of theirs stays elsewhere: removing them freed none of their blocks.
    std::vector<std::string> remove(int dirFD, std::string_view name,
                                    std::int64_t& keptBytes) const noexcept;

    // The first three texts joined with "; ".
    static std::string summary(const std::vector<std::string>& errors);

private:
    // Files with several links whose names were removed, with their allocated bytes; a file
    // goes once its last name is removed.
    using KeptFiles = std::map<platform::FileKey, std::int64_t>;

    std::vector<std::string> removeEntry(int dirFD, const std::string& name, int depth,
                                         std::optional<std::int64_t> device, KeptFiles& kept) const;

    std::shared_ptr<const platform::SystemCalls> calls_;
    std::shared_ptr<const platform::EntryCalls> entries_;
};

} // namespace orvane
