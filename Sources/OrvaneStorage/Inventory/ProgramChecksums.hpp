#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orvane {

// Whether installed programs still have the checksums dpkg recorded for them. The checksum
// comes from the package whose file list holds the program: first the package that
// installed its application (its desktop entry), else whichever package lists it
// (`/usr/bin/vim.basic` is vim's while `vim.desktop` is vim-common's). A program is looked
// up under the name it has as the system names it (without the root it lies below here)
// and under its merged-/usr alias, since dpkg lists some programs under /bin, /sbin or /lib
// that live in /usr now. dpkg's checksum list ("<package>[:<arch>].md5sums") holds lines
// "<32 hex digits>  <path without its leading slash>". A plain value; what cannot be read
// counts as unchanged.
class ProgramChecksums {
public:
    // The records below `systemRoot` ("" for the running system).
    explicit ProgramChecksums(std::string systemRoot);

    // One program, its links resolved (below the root), with the package of its application.
    struct Program {
        std::string package;
        std::string path;
    };
    // For each of `programs`, whether the file no longer has the checksum its package
    // recorded. The file lists are read once, one at a time, and only when some program is
    // not in its application's package.
    std::vector<bool> altered(const std::vector<Program>& programs) const;

    // The names the package lists may give `path` (below the root): itself as the system
    // names it, then its merged-/usr alias; none for a path outside the root.
    std::vector<std::string> listedNames(const std::string& path) const;

private:
    std::string systemRoot_;
};

} // namespace orvane
