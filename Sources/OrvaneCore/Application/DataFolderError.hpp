#pragma once

#include "OrvaneCore/Error.hpp"

#include <filesystem>
#include <system_error>

namespace orvane {

// A folder of the data folder that could not be made: the sentence names the entry and what
// the user can do about it, instead of the file system's words.
class DataFolderError : public Error {
public:
    // `folder` could not be created; `error` says why. An entry of that name that is not a
    // folder is named as such.
    DataFolderError(const std::filesystem::path& folder, std::error_code error);

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

} // namespace orvane
