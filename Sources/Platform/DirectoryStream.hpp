#pragma once

#include <dirent.h>
#include <memory>

namespace orvane::platform {

// Closes a directory stream; closing one that is being given up cannot fail usefully.
struct DirectoryCloser {
    void operator()(DIR* stream) const noexcept { ::closedir(stream); }
};

// An open directory stream (opendir, fdopendir), closed when it goes.
using DirectoryStream = std::unique_ptr<DIR, DirectoryCloser>;

} // namespace orvane::platform
