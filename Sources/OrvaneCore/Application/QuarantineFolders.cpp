/*
 * Creates the data folder, then the quarantine folder, stopping at the first failure with an error
 * that carries that folder.
 */
#include "OrvaneCore/Application/QuarantineFolders.hpp"

#include "OrvaneCore/Application/DataFolderError.hpp"

namespace orvane {

void ensureQuarantineFolders(const AppPaths& paths) {
    paths.ensureRoot();
    for (const auto& folder : {paths.root, paths.quarantine()}) {
        std::error_code error;
        // A folder that already exists leaves error clear.
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw DataFolderError(folder, error);
        }
    }
}

} // namespace orvane
