#pragma once

#include "OrvaneCore/Application/AppPaths.hpp"

namespace orvane {

// Makes the data folder and its quarantine folder alone, as AppPaths::ensure does: what the
// main database and the quarantine need, which must not depend on the folders of the other
// parts. Throws DataFolderError, or the file system's error for the data folder itself.
void ensureQuarantineFolders(const AppPaths& paths);

} // namespace orvane
