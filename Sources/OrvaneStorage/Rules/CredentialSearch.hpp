#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace orvane {

// What in the home holds a password or a private key, as a file or anywhere below a folder,
// whatever kind of place it lies in (a cache folder holds a deploy key as well as a settings
// folder does): a file by its name or how it begins (CredentialFileName), and an environment
// file by the secrets it sets, which includes every file a user's unit reads its environment
// from (UnitEnvironmentFiles, read once when the search is made). Never fails; what cannot be
// read holds nothing. Immutable after creation.
class CredentialSearch {
public:
    // How much one folder's search reads at most, so that a cache of a million small files
    // costs a bounded time: the folders entered, the files whose status is read, and the files
    // whose first bytes are read (only files of at most 64 KiB are ever read, at most 64 KiB
    // each). Past the last bound, names still count but contents no longer are read; past
    // either of the others the search ends with what it found.
    struct Bounds {
        std::int64_t folders = 20000;
        std::int64_t files = 100000;
        std::int64_t reads = 2000;
    };

    explicit CredentialSearch(const std::string& home);

    // Whether the regular file at `path` holds a password or a private key.
    bool fileHolds(const std::string& path) const;

    // The first file below the folder `folder` that holds one, breadth first in name order,
    // never following a link; none when there is none within `bounds`.
    std::optional<std::string> firstInside(std::string_view folder, Bounds bounds) const;

private:
    bool unitEnvironmentSecret(const std::string& path, std::int64_t bytes) const;

    std::set<std::string> unitFiles_;
};

} // namespace orvane
